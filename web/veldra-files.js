// What both pages do with files: take those dropped on the page, list the
// program's as links and hand one to the browser as a download.
'use strict';

window.veldraFiles = {
  // Gives `bytes` to the browser as a download named `name`.
  download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  },

  // Fills `list` with a download link a name; the bytes are read with
  // `read(name)` when the link is clicked, so the list stays cheap.
  showLinks(list, names, read) {
    list.textContent = '';
    for (const name of names) {
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.textContent = name;
      link.href = '#';
      link.title = 'Download ' + name;
      link.addEventListener('click', (event) => {
        event.preventDefault();
        window.veldraFiles.download(name, read(name));
      });
      item.appendChild(link);
      list.appendChild(item);
    }
  },

  // Files dropped anywhere on the page go to `take(files)`; the page is
  // marked (class "dragging" on the body) while files are held over it.
  acceptDrops(take) {
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      document.body.classList.remove('dragging');
      if (event.dataTransfer && event.dataTransfer.files.length) take(Array.from(event.dataTransfer.files));
    });
  },
};
