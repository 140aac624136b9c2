/*
 * Builds the page-side bridge script by filling placeholders in one JavaScript template with the
 * per-run secret, the message handler name, the close event name and command names taken from the
 * host contract. Once in the page, the script wraps every call as JSON carrying the secret, posts
 * it to the WebKit script message handler and turns the reply or rejection back into a value.
 * Events come back through a non-enumerable `_deliver` on a frozen `window.__PAPERLARK__`, which
 * ignores any call without the matching secret. The script does nothing if the handler is absent
 * or the bridge is already installed.
 */
#include "shell/bridge_script.h"

#include <utility>

#include "contract/host_contract.h"

namespace paperlark {

namespace {

// JSON.parse, JSON.stringify and postMessage are captured once at injection, so later reassignment
// of those globals by page code does not change what the bridge sends or parses. An empty or
// non-string reply resolves to null. A rejection's message is parsed as JSON when it can be, and
// is otherwise thrown as the raw text. On the close event, the close handlers run one after
// another and each is awaited. The destroy command is sent only if none of them called
// preventDefault.
const char* const kScript = R"js((function () {
  'use strict';
  var SECRET = '@SECRET@';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var port = handlers && handlers.@HANDLER@;
  if (!port || window.__PAPERLARK__) return;
  var post = port.postMessage.bind(port);
  var parse = JSON.parse;
  var stringify = JSON.stringify;

  function send(kind, name, args) {
    var text;
    try {
      text = stringify({ secret: SECRET, kind: kind, name: String(name), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String((e && e.message) || e));
    }
    return post(text).then(
      function (reply) {
        return typeof reply === 'string' && reply !== '' ? parse(reply) : null;
      },
      function (error) {
        var message = error && error.message !== undefined ? error.message : String(error);
        var value;
        try { value = parse(message); } catch (e) { value = message; }
        throw value;
      });
  }

  var listeners = new Map();
  var closeHandlers = [];

  async function closeRequested() {
    var prevented = false;
    var event = { preventDefault: function () { prevented = true; } };
    for (var handler of closeHandlers.slice()) {
      try { await handler(event); } catch (e) { console.error(e); }
    }
    if (!prevented) send('command', '@window_destroy@');
  }

  function deliver(secret, name, payloadText) {
    if (secret !== SECRET) return false;
    if (name === '@CLOSE@') { closeRequested(); return true; }
    var payload = null;
    try { payload = payloadText === '' ? null : parse(payloadText); } catch (e) { payload = null; }
    var set = listeners.get(name);
    if (set) {
      Array.from(set).forEach(function (callback) {
        try { callback(payload); } catch (e) { console.error(e); }
      });
    }
    return true;
  }

  // Window operations are ordinary commands.
  function windowCall(name) {
    return function () { return send('command', name); };
  }

  var win = Object.freeze({
    show: windowCall('@window_show@'),
    focus: windowCall('@window_focus@'),
    minimize: windowCall('@window_minimize@'),
    toggleMaximize: windowCall('@window_toggle_maximize@'),
    isMaximized: windowCall('@window_is_maximized@'),
    isVisible: windowCall('@window_is_visible@'),
    close: windowCall('@window_close@'),
    destroy: windowCall('@window_destroy@'),
    startDragging: windowCall('@window_start_dragging@'),
    simulateDrop: function (paths) { return send('command', '@window_simulate_drop@', { @paths@: paths }); },
    onCloseRequested: function (handler) {
      closeHandlers.push(handler);
      return Promise.resolve(function () {
        var at = closeHandlers.indexOf(handler);
        if (at >= 0) closeHandlers.splice(at, 1);
      });
    }
  });

  var bridge = {
    invoke: function (name, args) { return send('command', name, args); },
    listen: function (name, callback) {
      var key = String(name);
      var set = listeners.get(key);
      if (!set) { set = new Set(); listeners.set(key, set); }
      var entry = function (payload) { callback(payload); };
      set.add(entry);
      return Promise.resolve(function () { set.delete(entry); });
    },
    window: win,
    streamUrl: function (token) { return 'paperlark-stream://localhost/' + encodeURIComponent(String(token)); }
  };
  Object.defineProperty(bridge, '_deliver', { value: deliver });
  Object.defineProperty(window, '__PAPERLARK__', {
    value: Object.freeze(bridge), enumerable: false, configurable: false, writable: false
  });
})();
)js";

// Searching resumes after the inserted text, so a replacement that contains `from` is not scanned
// again. Example: with text "@S@-@S@", from "@S@" and to "ab", the first match at 0 gives
// "ab-@S@". The next search starts at 2, finds the match at 3 and gives "ab-ab".
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

// Values are spliced in verbatim with no escaping. The secret and event name land inside quoted JS
// strings, the handler name lands in a property access and the paths name lands as an object key,
// so each value must be valid text for its position.
std::string bridge_script(const std::string& secret) {
  std::string script = kScript;
  replace_all(script, "@SECRET@", secret);
  replace_all(script, "@HANDLER@", kBridgeHandler);
  replace_all(script, "@CLOSE@", kCloseRequestedEvent);
  namespace c = contract;
  // Each window placeholder maps to the command name the host contract defines. "@paths@" becomes
  // the argument key that the simulate-drop command reads its path list from.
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
  // Each pair rescans the whole script, so a placeholder used in several places is replaced
  // everywhere.
  for (const auto& [from, to] : names) replace_all(script, from, to);
  return script;
}

}  // namespace paperlark
