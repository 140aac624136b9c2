// Runs before the application module: paints the last theme's background so a cold start
// does not flash white, then asks the host to show the (hidden) main window on the next frame.
(function () {
  try {
    var ink = null;
    try { ink = window.localStorage.getItem('pk.lastInk'); } catch (e) { ink = null; }
    if (!ink) {
      try { ink = window.localStorage.getItem('lq.lastInk'); } catch (e) { ink = null; }
    }
    if (ink) document.documentElement.style.setProperty('--pk-boot-bg', ink);
  } catch (e) { /* keep the default background */ }

  try {
    var WINDOW_LABEL = 'main';
    var bridge = window.__PAPERLARK__;
    if (bridge && typeof bridge.invoke === 'function') {
      window.requestAnimationFrame(function () {
        try {
          var shown = bridge.window.show(WINDOW_LABEL);
          if (shown && typeof shown.catch === 'function') shown.catch(function () {});
        } catch (e) { /* the application shows the window after its first render */ }
      });
    }
  } catch (e) { /* ignored */ }
})();
