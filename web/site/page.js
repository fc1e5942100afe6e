// The page's elements, the texts its caption and folder hint start with,
// and the small helpers the other parts of the page build their texts with.

export const page = {
    form: document.getElementById('form'),
    source: document.getElementById('source'),
    existing: document.getElementById('existing'),
    existingRow: document.getElementById('existing-row'),
    replace: document.getElementById('replace'),
    folderRow: document.getElementById('folder-row'),
    folder: document.getElementById('folder'),
    forgetFolder: document.getElementById('forget-folder'),
    folderHint: document.getElementById('folder-hint'),
    dropZone: document.getElementById('drop-zone'),
    description: document.getElementById('description'),
    convert: document.getElementById('convert'),
    progress: document.getElementById('progress'),
    summary: document.getElementById('summary'),
    findings: document.getElementById('findings'),
    downloads: document.getElementById('downloads'),
};

// What the caption and the folder hint say while no run or folder changes them.
export const captions = {
    description: page.description.textContent,
    folderHint: page.folderHint.textContent,
};

export function plural(count, one, many) {
    return `${count} ${count === 1 ? one : many}`;
}

export function element(tag, text, className) {
    const node = document.createElement(tag);
    if (text !== undefined) node.textContent = text;
    if (className) node.className = className;
    return node;
}

export function showSummary(...nodes) {
    page.summary.replaceChildren(...nodes);
}

// After a run the button that started it gives the focus back: the result
// takes it, so that a screen reader reads it, unless the focus went
// elsewhere meanwhile.
export function focusResult() {
    const focused = document.activeElement;
    if (focused === null || focused === document.body || focused === page.convert) page.summary.focus();
}
