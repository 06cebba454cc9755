// The human check: one button that asks this service for a proof and hands it to the framing
// page. The page is served only for allowed origins, and the proof is posted to that origin only.
(() => {
  const check = document.getElementById("check");
  const button = document.getElementById("go");
  const status = document.getElementById("msg");
  if (!check || !button || !status) return;
  const { origin, action, message } = check.dataset;
  button.addEventListener("click", async () => {
    button.disabled = true;
    try {
      const res = await fetch("/human-check/proof", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ action }),
      });
      const answer = await res.json();
      if (!res.ok || !answer.data || !answer.data.token) throw new Error("refused");
      parent.postMessage({ type: message, token: answer.data.token }, origin);
      status.textContent = "Thanks.";
    } catch {
      parent.postMessage({ type: message, error: true }, origin);
      status.textContent = "That did not work.";
    }
  });
})();
