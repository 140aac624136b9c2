/*
 * Builds the two scripts that carry commands and events between the page and the host's script
 * message handler. The world script holds the secret, turns each page call into a command message
 * and turns the handler's promise into a reply. The page script exposes the frozen
 * window.__PAPERLARK__ API, numbering calls and settling them from replies. The two halves meet
 * only through CustomEvents with string details on the document. Both are templates whose @...@
 * placeholders are filled by text replacement when built.
 */
#include "platform/gtk/bridge_script.h"

#include <glib.h>

#include <stdexcept>
#include <utility>

#include "contract/host_contract.h"

namespace paperlark {

namespace {

// Both halves exchange CustomEvents on the document whose details are
// strings, so nothing of one world's objects reaches the other:
//   call  (page -> world): "<id>\n" + {"name": ..., "args": ...} as JSON text
//   reply (world -> page): "<id>\n" + "1" or "0" + the host's answer text
//   event (world -> page): "<name>\n" + the payload as JSON text
const char* const kWorldScript = R"js((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var port = handlers && handlers.@HANDLER@;
  if (!port || window.__paperlarkDeliver) return;
  // The secret only ever appears inside message text built here by
  // concatenation; no object holds it.
  var SECRET_TEXT = '"@SECRET@"';
  var post = port.postMessage.bind(port);
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var doc = document;

  function toPage(type, detail) {
    doc.dispatchEvent(new CustomEvent(type, { detail: detail }));
  }

  function reply(id, ok, text) {
    toPage('@EV_REPLY@', id + '\n' + (ok ? '1' : '0') + text);
  }

  function fail(error) {
    return stringify(String((error && error.message) || error));
  }

  window.addEventListener('@EV_CALL@', function (event) {
    var detail = event.detail;
    if (typeof detail !== 'string') return;
    var cut = detail.indexOf('\n');
    var id = cut > 0 ? detail.slice(0, cut) : '';
    if (!/^[0-9]{1,15}$/.test(id)) return;
    var text;
    try {
      var call = parse(detail.slice(cut + 1));
      var args = stringify(call.args);
      text = '{"secret":' + SECRET_TEXT + ',"kind":"command","name":' + stringify(String(call.name)) +
             ',"args":' + (args === undefined ? 'null' : args) + '}';
    } catch (e) {
      reply(id, false, fail(e));
      return;
    }
    post(text).then(
      function (answer) { reply(id, true, typeof answer === 'string' ? answer : ''); },
      function (error) {
        reply(id, false, error && error.message !== undefined ? String(error.message) : String(error));
      });
  }, true);

  // Called by the host (in this world) for each event.
  Object.defineProperty(window, '__paperlarkDeliver', {
    value: function (name, payloadText) {
      toPage('@EV_EVENT@', String(name) + '\n' + String(payloadText));
      return true;
    }
  });
})();
)js";

// Runs in the page. Built-ins are copied before page code can replace them, and are called through
// Reflect.apply on those copies. Each call takes the next id from 1 and waits in a prototype-less
// table. A reply marked '1' resolves with its JSON parsed (empty text gives null); any other reply
// rejects with the parsed error or the raw text. The close-requested event awaits each close
// handler in turn and sends destroy unless one called preventDefault. Other events reach their
// listeners with the parsed payload, or null if it does not parse.
const char* const kPageScript = R"js((function () {
  'use strict';
  if (window.__PAPERLARK__) return;
  // Built-ins are taken now, before any page script can replace them.
  var apply = Reflect.apply;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var listen = EventTarget.prototype.addEventListener;
  var detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  var Custom = CustomEvent;
  var PromiseType = Promise;
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var indexOf = String.prototype.indexOf;
  var slice = String.prototype.slice;
  var encode = encodeURIComponent;
  var freeze = Object.freeze;
  var define = Object.defineProperty;
  var create = Object.create;
  var doc = document;

  var nextId = 1;
  var pending = create(null);

  function send(name, args) {
    var argsText;
    try {
      argsText = stringify(args === undefined ? {} : args);
    } catch (e) {
      return PromiseType.reject(String((e && e.message) || e));
    }
    var id = nextId++;
    var text = id + '\n{"name":' + stringify(String(name)) + ',"args":' + (argsText === undefined ? 'null' : argsText) + '}';
    return new PromiseType(function (resolve, reject) {
      pending[id] = { resolve: resolve, reject: reject };
      apply(dispatch, doc, [new Custom('@EV_CALL@', { detail: text })]);
    });
  }

  function split(event) {
    var detail = apply(detailOf, event, []);
    if (typeof detail !== 'string') return null;
    var cut = apply(indexOf, detail, ['\n']);
    return cut < 0 ? null : [apply(slice, detail, [0, cut]), apply(slice, detail, [cut + 1])];
  }

  // Only a reply to a call still waiting settles it, once.
  apply(listen, window, ['@EV_REPLY@', function (event) {
    var parts = split(event);
    if (parts === null) return;
    var waiting = pending[parts[0]];
    if (waiting === undefined) return;
    delete pending[parts[0]];
    var ok = apply(slice, parts[1], [0, 1]) === '1';
    var text = apply(slice, parts[1], [1]);
    if (ok) {
      var value = null;
      try { value = text === '' ? null : parse(text); } catch (e) { waiting.reject(String(e.message)); return; }
      waiting.resolve(value);
    } else {
      var error;
      try { error = parse(text); } catch (e) { error = text; }
      waiting.reject(error);
    }
  }, true]);

  var listeners = create(null);
  var closeHandlers = [];

  async function closeRequested() {
    var prevented = false;
    var event = { preventDefault: function () { prevented = true; } };
    for (var handler of closeHandlers.slice()) {
      try { await handler(event); } catch (e) { console.error(e); }
    }
    if (!prevented) send('@window_destroy@');
  }

  apply(listen, window, ['@EV_EVENT@', function (event) {
    var parts = split(event);
    if (parts === null) return;
    var name = parts[0];
    if (name === '@CLOSE@') { closeRequested(); return; }
    var payload = null;
    try { payload = parts[1] === '' ? null : parse(parts[1]); } catch (e) { payload = null; }
    var set = listeners[name];
    if (set) {
      Array.from(set).forEach(function (callback) {
        try { callback(payload); } catch (e) { console.error(e); }
      });
    }
  }, true]);

  // Window operations are ordinary commands.
  function windowCall(name) {
    return function () { return send(name); };
  }

  var win = freeze({
    show: windowCall('@window_show@'),
    focus: windowCall('@window_focus@'),
    minimize: windowCall('@window_minimize@'),
    toggleMaximize: windowCall('@window_toggle_maximize@'),
    isMaximized: windowCall('@window_is_maximized@'),
    isVisible: windowCall('@window_is_visible@'),
    close: windowCall('@window_close@'),
    destroy: windowCall('@window_destroy@'),
    startDragging: windowCall('@window_start_dragging@'),
    simulateDrop: function (paths) { return send('@window_simulate_drop@', { @paths@: paths }); },
    onCloseRequested: function (handler) {
      closeHandlers.push(handler);
      return PromiseType.resolve(function () {
        var at = closeHandlers.indexOf(handler);
        if (at >= 0) closeHandlers.splice(at, 1);
      });
    }
  });

  var bridge = freeze({
    invoke: function (name, args) { return send(name, args); },
    listen: function (name, callback) {
      var key = String(name);
      var set = listeners[key];
      if (!set) { set = new Set(); listeners[key] = set; }
      var entry = function (payload) { callback(payload); };
      set.add(entry);
      return PromiseType.resolve(function () { set.delete(entry); });
    },
    window: win,
    streamUrl: function (token) { return 'paperlark-stream://localhost/' + encode(String(token)); }
  });
  define(window, '__PAPERLARK__', { value: bridge, enumerable: false, configurable: false, writable: false });
})();
)js";

// Resumes the search after the inserted text, so a replacement that contains from is not replaced
// again: replacing "@A@" with "x@A@" in "@A@@A@" gives "x@A@x@A@". from must not be empty, or find
// would keep matching and the loop would not end.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Both scripts go through this same mapping, so the call, reply and event names the page
// dispatches are the ones the world script listens for, and the reverse.
void replace_event_names(std::string& script) {
  replace_all(script, "@EV_CALL@", "paperlark-bridge:call");
  replace_all(script, "@EV_REPLY@", "paperlark-bridge:reply");
  replace_all(script, "@EV_EVENT@", "paperlark-bridge:event");
}

}  // namespace

// Runs in its own script world and does nothing unless the named message handler exists and it has
// not run before. A call whose id is not 1 to 15 digits is ignored. One whose JSON fails to parse
// or stringify gets a failure reply at once; any other is posted with the secret as a command and
// answered from the handler's promise. Host events reach the page through __paperlarkDeliver,
// defined without writable or configurable flags.
std::string bridge_world_script(const std::string& secret) {
  std::string script = kWorldScript;
  // The secret is hex, so it needs no quoting inside the string literal.
  for (char c : secret) {
    // Checked before substitution because the secret is placed between quotes in the script and is
    // not escaped. The first non-hex character throws std::invalid_argument, and no script is
    // returned.
    if (!g_ascii_isxdigit(c)) throw std::invalid_argument("the bridge secret must be hex");
  }
  replace_all(script, "@SECRET@", secret);
  // The handler name follows "handlers." in the script, so it must be usable as a JavaScript
  // property name after a dot.
  replace_all(script, "@HANDLER@", kBridgeHandler);
  replace_event_names(script);
  return script;
}

// The page script holds no secret. Its placeholders name the close-requested event and each window
// command, taken from the contract so that host and page use the same names.
std::string bridge_page_script() {
  std::string script = kPageScript;
  // Events with this name start closeRequested in the page and never reach listeners registered
  // through listen.
  replace_all(script, "@CLOSE@", kCloseRequestedEvent);
  replace_event_names(script);
  namespace c = contract;
  // Each window method of the page API sends its contract command name. @paths@ becomes the
  // argument key under which simulateDrop passes its list.
  const std::pair<const char*, const char*> names[] = {
      {"@window_show@", c::window_show::kName},
      {"@window_focus@", c::window_focus::kName},
      {"@window_minimize@", c::window_minimize::kName},
      {"@window_toggle_maximize@", c::window_toggle_maximize::kName},
      {"@window_is_maximized@", c::window_is_maximized::kName},
      {"@window_is_visible@", c::window_is_visible::kName},
      {"@window_close@", c::window_close::kName},
      {"@window_destroy@", c::window_destroy::kName},
      {"@window_start_dragging@", c::window_start_dragging::kName},
      {"@window_simulate_drop@", c::window_simulate_drop::kName},
      {"@paths@", c::window_simulate_drop::kPaths.name},
  };
  for (const auto& [from, to] : names) replace_all(script, from, to);
  return script;
}

}  // namespace paperlark
