/// The sidebar: the open documents as a vertical tab strip (pinned first), the new/open menu, the
/// recent list, the tab menu, settings and appearance; an expanded panel or a 40 px rail.
import { lazy, memo, Suspense, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { setWindowCollapsed } from '../../host';
import type { DocRecord, DocumentController } from '../../model/controller/DocumentController';
import { useEditText } from '../../model/controller/editStore';
import { useControllerState } from '../../model/controller/useController';
import { onPageEvent } from '../../model/pageEvents';
import { isHost } from '../../host';
import { startWindowDrag } from '../../host';
import { countRender } from '../frame/renderCount';
import { errorText } from '../../model/text';
import { notify } from '../../model/toasts';
import { Badge } from './Badge';
import { displayOrder, FILTER_AFTER, isLocalPath, matchesFilter, menuPlacement } from './logic';
import type { TabMenu } from './menus';
import { ResizeHandle, useSidebarLayout } from './layout';
import { useRowDrag, type DropMark, type RowDrag } from './drag';
import type { RailCloseEvents } from './rail';
import './sidebar.css';

const AppearancePopover = lazy(() =>
  import('../settings/AppearancePopover').then((m) => ({ default: m.AppearancePopover })),
);

export interface SidebarProps {
  controller: DocumentController;
  onOpenSettings: () => void;
  onOpenUrl: () => void;
  onCollapsedChange: (collapsed: boolean) => void;
}

type Panel = 'new' | 'recent' | null;

const RailCloseLayer = lazy(() => import('./rail').then((m) => ({ default: m.RailCloseLayer })));
const menus = () => import('./menus');
const NewMenu = lazy(() => menus().then((m) => ({ default: m.NewMenu })));
const RecentList = lazy(() => menus().then((m) => ({ default: m.RecentList })));
const TabMenuPanel = lazy(() => menus().then((m) => ({ default: m.TabMenuPanel })));

export function Sidebar({ controller, onOpenSettings, onOpenUrl, onCollapsedChange }: SidebarProps) {
  const layout = useSidebarLayout();
  const { collapsed, narrow } = layout;
  const [panel, setPanel] = useState<Panel>(null);
  const [menu, setMenu] = useState<TabMenu | null>(null);
  const [appearanceOpen, setAppearanceOpen] = useState(false);
  const appearanceButton = useRef<HTMLButtonElement>(null);
  const newButton = useRef<HTMLButtonElement>(null);
  const recentButton = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    onCollapsedChange(collapsed);
    void setWindowCollapsed(collapsed).catch(() => {});
  }, [collapsed, onCollapsedChange]);

  const { setKeepOpen } = layout;
  useEffect(() => onPageEvent('paperlark:toggle-sidebar', () => setKeepOpen((open) => !open)), [setKeepOpen]);

  const openMenu = useCallback((path: string, x: number, y: number) => {
    setMenu({ path, ...menuPlacement(x, y, window.innerWidth, window.innerHeight) });
  }, []);

  const closePanel = useCallback(() => setPanel(null), []);
  const panels = (
    <Suspense fallback={null}>
      {panel === 'new' && (
        <NewMenu controller={controller} onOpenUrl={onOpenUrl} onClose={closePanel} ignore={newButton.current} />
      )}
      {panel === 'recent' && <RecentList controller={controller} onClose={closePanel} ignore={recentButton.current} />}
      {menu && <TabMenuPanel controller={controller} menu={menu} onClose={() => setMenu(null)} />}
    </Suspense>
  );
  const headerButtons = (
    <>
      <IconButton
        ref={newButton}
        label="New or open document"
        expanded={panel === 'new'}
        onClick={() => setPanel((p) => (p === 'new' ? null : 'new'))}
      >
        <PlusIcon />
      </IconButton>
      <IconButton
        ref={recentButton}
        label="Recent documents"
        expanded={panel === 'recent'}
        onClick={() => setPanel((p) => (p === 'recent' ? null : 'recent'))}
      >
        <ClockIcon />
      </IconButton>
    </>
  );

  if (collapsed) {
    return (
      <aside className="pk-sidebar pk-chrome is-rail" aria-label="Documents" data-pk-sidebar="rail">
        <IconButton label={narrow ? 'Sidebar compact' : 'Show sidebar'} onClick={() => layout.setKeepOpen(true)}>
          <RailIcon />
        </IconButton>
        {headerButtons}
        <DocumentList controller={controller} layout="rail" filter="" onMenu={openMenu} />
        <div className="pk-rail-bottom">
          <IconButton label="Settings" onClick={onOpenSettings}>
            <GearIcon />
          </IconButton>
        </div>
        {panels}
      </aside>
    );
  }

  return (
    <aside className="pk-sidebar pk-chrome is-panel" aria-label="Documents" data-pk-sidebar="panel" style={{ width: layout.width }}>
      <div
        className="pk-side-strip"
        data-pk-drag-region=""
        onMouseDown={(event) => {
          if (event.button === 0 && isHost() && !(event.target as Element).closest('button')) void startWindowDrag().catch(() => {});
        }}
      >
        <IconButton label="Collapse sidebar" onClick={() => layout.setKeepOpen(false)}>
          <RailIcon />
        </IconButton>
      </div>
      <div className="pk-side-header">
        <span className="pk-sidebar-heading">Documents</span>
        <span className="pk-side-header-buttons">{headerButtons}</span>
      </div>
      <PanelDocuments controller={controller} onMenu={openMenu} />
      <div className="pk-sidebar-footer">
        <span className="pk-brand-name">
          Paper<span className="pk-accent-text">lark</span>
        </span>
        <span className="pk-side-footer-buttons">
          <IconButton label="Settings" onClick={onOpenSettings}>
            <GearIcon />
          </IconButton>
          <IconButton
            ref={appearanceButton}
            label="Appearance"
            expanded={appearanceOpen}
            onClick={() => setAppearanceOpen((open) => !open)}
          >
            <PaletteIcon />
          </IconButton>
        </span>
        {appearanceOpen && (
          <Suspense fallback={null}>
            <AppearancePopover
              anchor={appearanceButton.current}
              onClose={() => setAppearanceOpen(false)}
              onMoreSettings={() => {
                setAppearanceOpen(false);
                onOpenSettings();
              }}
            />
          </Suspense>
        )}
      </div>
      <ResizeHandle layout={layout} />
      {panels}
    </aside>
  );
}

/** The filter field (above four documents) and the list. */
function PanelDocuments({ controller, onMenu }: { controller: DocumentController; onMenu: OpenMenu }) {
  const count = useControllerState(controller, (s) => s.docs.length);
  const [filter, setFilter] = useState('');
  const showFilter = count > FILTER_AFTER;
  return (
    <div className="pk-side-docs">
      {showFilter && (
        <input
          className="pk-side-filter"
          type="search"
          placeholder="Filter…"
          aria-label="Filter open documents"
          value={filter}
          onChange={(event) => setFilter(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Escape') {
              event.stopPropagation();
              setFilter('');
            }
          }}
        />
      )}
      <DocumentList controller={controller} layout="panel" filter={showFilter ? filter : ''} onMenu={onMenu} />
    </div>
  );
}

type OpenMenu = (path: string, x: number, y: number) => void;

/** The rows in display order; each row follows only its own document's edits. */
export function DocumentList({
  controller,
  layout,
  filter,
  onMenu,
}: {
  controller: DocumentController;
  layout: 'panel' | 'rail';
  filter: string;
  onMenu: OpenMenu;
}) {
  const docs = useControllerState(controller, (s) => s.docs);
  const activePath = useControllerState(controller, (s) => s.activePath);
  const pinned = useControllerState(controller, (s) => s.pinnedPaths);
  const ordered = useMemo(() => displayOrder(docs, pinned), [docs, pinned]);
  const drag = useRowDrag(controller, pinned);
  const listRef = useRef<HTMLUListElement>(null);
  const railProxy = useMemo(() => ({ target: null as RailCloseEvents | null }), []);
  const railEvents = useMemo<RailCloseEvents>(
    () => ({
      enter: (path, square) => railProxy.target?.enter(path, square),
      focus: (path, square) => railProxy.target?.focus(path, square),
      activate: (path) => railProxy.target?.activate(path),
      blur: (event) => railProxy.target?.blur(event),
      keyDown: (event, path) => railProxy.target?.keyDown(event, path) ?? false,
    }),
    [railProxy],
  );
  countRender('OpenDocuments');
  const shown = filter.trim() ? ordered.filter((doc) => matchesFilter(filter, controller.titleFor(doc), doc.path)) : ordered;
  if (docs.length === 0) return layout === 'panel' ? <p className="pk-sidebar-empty">No documents open.</p> : <div className="pk-rail-list" />;
  if (shown.length === 0) return <p className="pk-sidebar-empty">No matches.</p>;
  return (
    <>
    <ul ref={listRef} className={layout === 'rail' ? 'pk-rail-list' : 'pk-open-list'} data-pk-tabs="" aria-label="Open documents">
      {shown.map((doc) => (
        <Row
          key={doc.tabKey}
          doc={doc}
          active={doc.path === activePath}
          pinned={pinned.has(doc.path)}
          rail={layout === 'rail'}
          mark={drag.markFor(doc.path)}
          drag={drag.events}
          railClose={railEvents}
          controller={controller}
          onMenu={onMenu}
        />
      ))}
    </ul>
    {layout === 'rail' && (
      <Suspense fallback={null}>
        <RailCloseLayer controller={controller} list={listRef} proxy={railProxy} />
      </Suspense>
    )}
    </>
  );
}

const Row = memo(function Row({
  doc,
  active,
  pinned,
  rail,
  mark,
  drag,
  railClose,
  controller,
  onMenu,
}: {
  doc: DocRecord;
  active: boolean;
  pinned: boolean;
  rail: boolean;
  mark: DropMark;
  drag: RowDrag;
  railClose: RailCloseEvents;
  controller: DocumentController;
  onMenu: OpenMenu;
}) {
  useEditText(controller.edits, doc.path, doc.content);
  useControllerState(controller, (s) => s.marks);
  countRender(`OpenRow:${doc.path}`);
  const title = controller.titleFor(doc);
  const dirty = controller.isDirty(doc);
  const web = doc.format === 'web';
  const local = isLocalPath(doc.path) && !web;
  const common = {
    'data-pk-tab': doc.tabKey,
    'data-pk-path': doc.path,
    'data-pk-active': active ? 'true' : undefined,
    'data-pk-dirty': dirty ? 'true' : undefined,
    'data-pk-pinned': pinned ? 'true' : undefined,
    'data-pk-drag': mark ?? undefined,
    onPointerDown: (event: React.PointerEvent<HTMLLIElement>) => drag.down(event, doc.path),
    onPointerMove: drag.move,
    onPointerUp: drag.up,
    onPointerCancel: drag.cancel,
    onClick: (event: React.MouseEvent) => {
      if (drag.swallow()) return;
      if ((event.target as Element).closest('.pk-open-pin, .pk-open-close')) return;
      if (rail) railClose.activate(doc.path);
      controller.activate(doc.path);
    },
    onAuxClick: (event: React.MouseEvent) => {
      if (event.button === 1) {
        event.preventDefault();
        controller.requestClose(doc.path);
      }
    },
    onMouseDown: (event: React.MouseEvent) => {
      if (event.button === 1) event.preventDefault();
    },
    onContextMenu: (event: React.MouseEvent) => {
      event.preventDefault();
      onMenu(doc.path, event.clientX, event.clientY);
    },
  };
  if (rail) {
    return (
      <li
        className={`pk-open-row pk-rail-row${active ? ' is-active' : ''}`}
        {...common}
        onPointerEnter={(event) => {
          const square = event.currentTarget.querySelector<HTMLElement>('.pk-rail-square');
          if (square) railClose.enter(doc.path, square);
        }}
      >
        <button
          onFocus={(event) => railClose.focus(doc.path, event.currentTarget)}
          onBlur={railClose.blur}
          onKeyDown={(event) => void railClose.keyDown(event, doc.path)}
          type="button"
          className="pk-rail-square"
          aria-label={title}
          data-pk-tip={title}
          aria-current={active ? 'page' : undefined}
        >
          <Badge format={doc.format} path={local ? doc.path : null} />
        </button>
      </li>
    );
  }
  return (
    <li className={`pk-open-row${active ? ' is-active' : ''}`} {...common}>
      <button
        type="button"
        className="pk-open-title"
        aria-current={active ? 'page' : undefined}
        title={local ? doc.path : title}
      >
        <Badge format={doc.format} path={local ? doc.path : null} />
        <span className="pk-open-name">{title}</span>
        {dirty && <span className="pk-open-dirty" aria-label="unsaved" />}
      </button>
      {!web && (
        <button
          type="button"
          className={`pk-open-pin${pinned ? ' is-pinned' : ''}`}
          aria-label={`${pinned ? 'Unpin' : 'Pin'} ${title}`}
          aria-pressed={pinned}
          data-pk-tip={pinned ? 'Unpin' : 'Pin'}
          onClick={() => void controller.togglePin(doc.path).catch((error) => notify(errorText(error), 'error'))}
        >
          <StarIcon filled={pinned} />
        </button>
      )}
      <button
        type="button"
        className="pk-open-close"
        aria-label={`Close ${title}`}
        data-pk-tip="Close"
        onClick={() => controller.requestClose(doc.path)}
      >
        ✕
      </button>
    </li>
  );
});


const IconButton = memo(function IconButton({
  ref,
  label,
  expanded,
  onClick,
  children,
}: {
  ref?: React.Ref<HTMLButtonElement>;
  label: string;
  expanded?: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      ref={ref}
      type="button"
      className="pk-sidebar-button"
      aria-label={label}
      data-pk-tip={label}
      aria-expanded={expanded}
      onClick={onClick}
    >
      {children}
    </button>
  );
});

const svg = { width: 16, height: 16, viewBox: '0 0 16 16', fill: 'none', stroke: 'currentColor', strokeWidth: 1.3, 'aria-hidden': true } as const;

function StarIcon({ filled }: { filled: boolean }) {
  return (
    <svg {...svg} width={13} height={13} fill={filled ? 'currentColor' : 'none'}>
      <path d="M8 1.8l1.9 3.9 4.3.6-3.1 3 .7 4.3L8 11.6l-3.8 2 .7-4.3-3.1-3 4.3-.6z" strokeLinejoin="round" />
    </svg>
  );
}
const PlusIcon = () => (
  <svg {...svg}>
    <path d="M8 3v10M3 8h10" />
  </svg>
);
const ClockIcon = () => (
  <svg {...svg}>
    <circle cx="8" cy="8" r="5.8" />
    <path d="M8 4.6V8l2.3 1.5" />
  </svg>
);
const RailIcon = () => (
  <svg {...svg}>
    <rect x="2" y="2.5" width="12" height="11" rx="2" />
    <path d="M6 2.5v11" />
  </svg>
);
function PaletteIcon() {
  return (
    <svg {...svg}>
      <path d="M8 1.5a6.5 6.5 0 1 0 0 13c.9 0 1.3-.6 1.3-1.2 0-.8-.7-1.1-.7-1.9 0-.7.6-1.2 1.3-1.2h1.4a3.2 3.2 0 0 0 3.2-3.2C14.5 4 11.6 1.5 8 1.5z" />
      <circle cx="4.8" cy="7.2" r=".9" fill="currentColor" stroke="none" />
      <circle cx="7.2" cy="4.5" r=".9" fill="currentColor" stroke="none" />
      <circle cx="10.6" cy="5.3" r=".9" fill="currentColor" stroke="none" />
    </svg>
  );
}
function GearIcon() {
  return (
    <svg {...svg}>
      <circle cx="8" cy="8" r="2.2" />
      <path d="M8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4" />
    </svg>
  );
}
