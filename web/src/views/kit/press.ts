/// How kit buttons act: on mouse press, cancelling the press's default so that the document keeps
/// focus and selection, and on Enter or Space from the keyboard.

export function press(action: () => void) {
  return (event: React.MouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    action();
  };
}

/** Keyboard activation for buttons that act on mouse press. */
export function keyActivate(action: () => void) {
  return (event: React.KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      action();
    }
  };
}
