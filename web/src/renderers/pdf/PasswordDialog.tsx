/// The password prompt of a protected PDF, in the shell's modal dialog.
import { useState } from 'react';
import { ModalShell } from '../../views/kit/ModalShell';
import type { PasswordReason } from './pdfjs';

export function PasswordDialog({ reason, onSubmit, onCancel }: { reason: PasswordReason; onSubmit: (password: string) => void; onCancel: () => void }) {
  const [password, setPassword] = useState('');
  const submit = () => {
    if (password) onSubmit(password);
  };
  return (
    <ModalShell label="Password required" width={400} onClose={onCancel}>
      <div className="pk-dialog pk-pdf-password" data-pk-pdf-password={reason}>
        <h2 className="pk-dialog-title">Password required</h2>
        <p className="pk-dialog-text">{reason === 'incorrect' ? 'Incorrect password. Try again.' : 'This PDF is password-protected.'}</p>
        <input
          type="password"
          className="pk-input"
          aria-label="PDF password"
          placeholder="Password"
          autoFocus
          value={password}
          onChange={(event) => setPassword(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              submit();
            }
          }}
        />
        <div className="pk-dialog-buttons">
          <button type="button" className="pk-button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="pk-button is-primary" disabled={!password} onClick={submit}>
            Unlock
          </button>
        </div>
      </div>
    </ModalShell>
  );
}
