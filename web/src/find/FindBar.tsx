/// The find bar: query with history, options, scope, counter, stepping and the replace row. It
/// knows nothing of documents; it drives the provider it is given.
import './find.css';
import { useEffect, useRef, useState } from 'react';
import { findHistory, rememberQuery } from './history';
import type { FindScope } from './FindHost';
import { EMPTY_RESULT, type FindResult, type SearchProvider } from './types';

export const FIND_DEBOUNCE_MS = 180;

export interface FindBarProps {
  provider: SearchProvider;
  /** Whether the replace row starts open (Ctrl+H). */
  replaceMode: boolean;
  /** Changes each time find is asked to open again, to take the focus back. */
  focusToken: number;
  scope: FindScope;
  /** The scope toggle is offered with two or more tabs. */
  tabCount: number;
  onScope: (scope: FindScope) => void;
  /** Registers the bar's stepper for F3 / Shift+F3. */
  onStepper: (step: ((dir: 1 | -1) => void) | null) => void;
  onClose: () => void;
}

export default function FindBar({ provider, replaceMode, focusToken, scope, tabCount, onScope, onStepper, onClose }: FindBarProps) {
  const [query, setQuery] = useState('');
  const [replacement, setReplacement] = useState('');
  const [matchCase, setMatchCase] = useState(false);
  const [wholeWord, setWholeWord] = useState(false);
  const [result, setResult] = useState<FindResult>(EMPTY_RESULT);
  const [showReplace, setShowReplace] = useState(replaceMode && provider.canReplace);
  const [history, setHistory] = useState(findHistory);
  const input = useRef<HTMLInputElement>(null);
  // Every change of the search's inputs gets a new number; an answer to an older one is dropped.
  const generation = useRef(0);
  const resultRef = useRef(result);
  resultRef.current = result;

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, [focusToken]);

  useEffect(() => {
    if (replaceMode && provider.canReplace) setShowReplace(true);
  }, [replaceMode, focusToken, provider.canReplace]);

  useEffect(() => {
    const id = ++generation.current;
    const options = { matchCase, wholeWord };
    if (!query) {
      void Promise.resolve(provider.find('', options)).catch(() => undefined);
      setResult(EMPTY_RESULT);
      return;
    }
    const timer = window.setTimeout(() => {
      Promise.resolve(provider.find(query, options)).then(
        (r) => {
          if (id === generation.current) setResult(r);
        },
        () => {
          if (id === generation.current) setResult(EMPTY_RESULT);
        },
      );
    }, FIND_DEBOUNCE_MS);
    return () => window.clearTimeout(timer);
  }, [query, provider, matchCase, wholeWord]);

  const apply = (id: number, answer: FindResult | Promise<FindResult> | undefined) => {
    if (!answer) return;
    void Promise.resolve(answer).then(
      (r) => {
        if (id === generation.current) setResult(r);
      },
      () => undefined,
    );
  };

  const step = (dir: 1 | -1) => {
    if (resultRef.current.count === 0) return;
    apply(generation.current, dir > 0 ? provider.next() : provider.prev());
  };
  const stepRef = useRef(step);
  stepRef.current = step;

  useEffect(() => {
    onStepper((dir) => stepRef.current(dir));
    return () => onStepper(null);
  }, [onStepper]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  const replaceOne = () => {
    if (result.count === 0 || !provider.replace) return;
    apply(++generation.current, provider.replace(replacement));
  };
  const replaceAll = () => {
    if (result.count === 0 || !provider.replaceAll) return;
    apply(++generation.current, provider.replaceAll(replacement));
  };

  const empty = result.count === 0;
  const counter = empty ? '0 / 0' : `${result.activeIndex + 1} / ${result.count}`;
  const canReplace = provider.canReplace && !!provider.replace;

  return (
    <div className="pk-find-bar" role="search" data-pk-find-bar="">
      <div className="pk-find-row">
        {canReplace && (
          <button
            type="button"
            className="pk-find-button"
            aria-pressed={showReplace}
            title={showReplace ? 'Hide replace field' : 'Show replace field'}
            aria-label={showReplace ? 'Hide replace field' : 'Show replace field'}
            onClick={() => setShowReplace((v) => !v)}
          >
            {showReplace ? '▼' : '▶'}
          </button>
        )}
        <input
          ref={input}
          className="pk-find-input"
          type="text"
          aria-label="Find text"
          placeholder="Find..."
          list="pk-find-history"
          value={query}
          spellCheck={false}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            e.preventDefault();
            if (!e.shiftKey) {
              rememberQuery(query);
              setHistory(findHistory());
            }
            step(e.shiftKey ? -1 : 1);
          }}
        />
        <datalist id="pk-find-history">
          {history.map((entry) => (
            <option key={entry} value={entry} />
          ))}
        </datalist>
        {provider.supportsMatchCase && (
          <button type="button" className="pk-find-button" aria-pressed={matchCase} title="Match case" aria-label="Match case" onClick={() => setMatchCase((v) => !v)}>
            Aa
          </button>
        )}
        {provider.supportsWholeWord && (
          <button type="button" className="pk-find-button" aria-pressed={wholeWord} title="Whole word" aria-label="Whole word" onClick={() => setWholeWord((v) => !v)}>
            W
          </button>
        )}
        {tabCount >= 2 && (
          <button
            type="button"
            className="pk-find-button"
            aria-pressed={scope === 'all'}
            aria-label={scope === 'all' ? 'Searching all tabs' : 'Search this tab only'}
            title={scope === 'all' ? 'Searching all tabs — click to limit to this tab' : 'Search this tab only — click to search all tabs'}
            onClick={() => onScope(scope === 'all' ? 'current' : 'all')}
          >
            {scope === 'all' ? '∀' : '1'}
          </button>
        )}
        <span className="pk-find-counter" role="status" data-pk-find-counter="">
          {counter}
        </span>
        <button type="button" className="pk-find-button" title="Previous match" aria-label="Previous match" disabled={empty} onClick={() => step(-1)}>
          ↑
        </button>
        <button type="button" className="pk-find-button" title="Next match" aria-label="Next match" disabled={empty} onClick={() => step(1)}>
          ↓
        </button>
        <span className="pk-find-spacer" />
        <button type="button" className="pk-find-button" title="Close find" aria-label="Close find" onClick={onClose}>
          ✕
        </button>
      </div>
      {canReplace && showReplace && (
        <div className="pk-find-row">
          <input
            className="pk-find-input"
            type="text"
            aria-label="Replace with"
            placeholder="Replace with..."
            value={replacement}
            spellCheck={false}
            onChange={(e) => setReplacement(e.target.value)}
            onKeyDown={(e) => {
              if (e.key !== 'Enter') return;
              e.preventDefault();
              replaceOne();
            }}
          />
          <button type="button" className="pk-find-text-button" title="Replace current match" disabled={empty} onClick={replaceOne}>
            Replace
          </button>
          <button type="button" className="pk-find-text-button" title="Replace all matches" disabled={empty} onClick={replaceAll}>
            Replace All
          </button>
        </div>
      )}
    </div>
  );
}
