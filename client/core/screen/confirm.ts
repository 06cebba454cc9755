/** Asks a yes/no question in the web view's own dialog; true for yes. A view without dialogs answers no. */
export function confirmYesNo(question: string, win: Pick<Window, 'confirm'> = window): boolean {
  try {
    return win.confirm(question);
  } catch {
    return false;
  }
}
