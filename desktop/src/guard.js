// Keeps the page behaving like a program inside the desktop window: no context menu, no
// reload or developer-tools keys, and links that leave the page go to the system's handlers.
// Installed at document start and evaluated again at every page load; the flag makes every
// run after the first in a document do nothing.
(function () {
  if (window.__umbraShell === true) return;
  window.__umbraShell = true;

  document.addEventListener("contextmenu", function (event) {
    event.preventDefault();
  }, true);

  document.addEventListener("keydown", function (event) {
    var k = typeof event.key === "string" ? event.key.toLowerCase() : "";
    var ctrl = event.ctrlKey;
    if (k === "f12" || k === "f5" ||
        (ctrl && event.shiftKey && (k === "i" || k === "j" || k === "c")) ||
        (ctrl && (k === "r" || k === "u"))) {
      event.preventDefault();
    }
  }, true);

  function nearestLink(target) {
    for (var node = target; node; node = node.parentNode) {
      if (node.nodeType === 1 && String(node.tagName).toLowerCase() === "a" && node.hasAttribute("href")) {
        return node;
      }
    }
    return null;
  }

  // The page's own origin is compared, not a list of host names. On this host the page comes
  // from the program's own scheme, so a link to that same origin is internal whatever its scheme.
  function isExternal(url) {
    if (url.protocol === "about:" || url.protocol === "blob:") return false;
    if (url.protocol === "http:" || url.protocol === "https:") return url.origin !== location.origin;
    return location.origin === "null" || url.origin !== location.origin;
  }

  document.addEventListener("click", function (event) {
    var link;
    try {
      link = nearestLink(event.target);
    } catch (e) {
      return;
    }
    if (!link) return;
    var url;
    try {
      url = new URL(link.getAttribute("href"), location.href);
    } catch (e) {
      return;
    }
    if (!isExternal(url)) return;
    var host = window.__umbraHost;
    if (!host || typeof host.invoke !== "function") return;
    event.preventDefault();
    try {
      var pending = host.invoke("opener", "openUrl", { url: url.href });
      if (pending && typeof pending.catch === "function") pending.catch(function () {});
    } catch (e) {
      // the click is already cancelled; nothing else to do
    }
  }, true);
})();
