// What both pages do with the files the program wrote: list them as links
// and hand one to the browser as a download.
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
};
