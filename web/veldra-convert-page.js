// The converter page around veldra-convert.js/.wasm: the files dropped or
// chosen go into the folder /convert, the converter's command line runs on
// them (src/convert/web/main.cpp), its messages are shown as it writes them
// and what it wrote into converted/ comes back as downloads.
'use strict';

(function () {
  const FOLDER = '/convert';
  const OUTPUT = 'converted';
  const status = document.getElementById('status');
  const commandBox = document.getElementById('command');
  const messages = document.getElementById('messages');
  const results = document.getElementById('results');
  const optionsField = document.getElementById('options');
  const againButton = document.getElementById('convert');
  let ready = false;
  let busy = false;
  let inputs = [];      // names of the files in the folder
  let lastRun = null;   // {status, out, err, files} for tests
  let pending = null;   // the output of the run under way

  // The page's folder holds the last batch only.
  function clearFolder(path) {
    const FS = Module.FS;
    for (const name of FS.readdir(path)) {
      if (name === '.' || name === '..') continue;
      const full = path + '/' + name;
      if (FS.isDir(FS.stat(full).mode)) {
        clearFolder(full);
        FS.rmdir(full);
      } else {
        FS.unlink(full);
      }
    }
  }

  // A name of the user's computer as a name in the folder: no folders, and
  // not one the command line would take as an option.
  function plainName(name) {
    let plain = name.replace(/[\/\\\n]/g, '_');
    if (plain.startsWith('-')) plain = '_' + plain.slice(1);
    return plain === OUTPUT ? plain + '_' : plain;
  }

  function optionWords() {
    return optionsField.value.split(/\s+/).filter((w) => w !== '');
  }

  function outputFiles() {
    const FS = Module.FS;
    const path = FOLDER + '/' + OUTPUT;
    if (!FS.analyzePath(path).exists) return [];
    return FS.readdir(path).filter((n) => n !== '.' && n !== '..' && !n.includes('.part')).sort();
  }

  function showResults(names) {
    veldraFiles.showLinks(results, names, (name) => Module.FS.readFile(FOLDER + '/' + OUTPUT + '/' + name));
  }

  // The command as it would be typed (the words quoted where the shell
  // needs it).
  function typed(args) {
    return ['veldra-convert'].concat(args.map((a) => (/^[\w.\/+=:,-]+$/.test(a) ? a : "'" + a + "'"))).join(' ');
  }

  async function convert() {
    if (!ready || busy) return;
    busy = true;
    againButton.disabled = true;
    const FS = Module.FS;
    const path = FOLDER + '/' + OUTPUT;
    if (FS.analyzePath(path).exists) {
      clearFolder(path);
      FS.rmdir(path);
    }
    const words = optionWords();
    // With inputs, the outputs go to the folder; --help and the reports
    // (--info, --identify, --check) need none but do no harm with it.
    const args = inputs.length ? words.concat(inputs, ['-o', OUTPUT + '/']) : words;
    commandBox.textContent = typed(args);
    messages.textContent = '';
    messages.classList.remove('failed');
    status.textContent = 'Converting…';
    pending = {out: '', err: ''};
    const code = await Module.ccall('veldra_convert_run', 'number', ['string'], [args.join('\n')], {async: true});
    const files = outputFiles();
    messages.textContent = pending.out + pending.err;
    if (code !== 0) messages.classList.add('failed');
    status.textContent = code === 0 ? 'Done: ' + files.length + ' file' + (files.length === 1 ? '' : 's') + '.'
                                    : (code === 1 ? 'Some files failed (exit status 1).' : 'Usage error (exit status 2).');
    showResults(files);
    lastRun = {status: code, out: pending.out, err: pending.err, files: files, command: typed(args)};
    pending = null;
    busy = false;
    againButton.disabled = inputs.length === 0;
    // The results come back as downloads at once.
    for (const name of files) veldraFiles.download(name, FS.readFile(path + '/' + name));
  }

  async function take(fileList) {
    if (!ready || busy) return;
    const FS = Module.FS;
    clearFolder(FOLDER);
    inputs = [];
    for (const file of fileList) {
      const name = plainName(file.name);
      FS.writeFile(FOLDER + '/' + name, new Uint8Array(await file.arrayBuffer()));
      if (!inputs.includes(name)) inputs.push(name);
    }
    await convert();
  }

  const chooser = document.getElementById('choose');
  chooser.addEventListener('change', () => {
    take(Array.from(chooser.files)).then(() => { chooser.value = ''; });
  });
  againButton.addEventListener('click', () => convert());
  optionsField.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') convert();
  });
  veldraFiles.acceptDrops(take);

  window.Module = {
    print: (text) => { messages.textContent += text + '\n'; },
    printErr: (text) => { messages.textContent += text + '\n'; },
    onRuntimeInitialized: function () {
      Module.FS.mkdir(FOLDER);
      Module.FS.chdir(FOLDER);
      ready = true;
      status.textContent = 'Ready: drop picture files or choose them.';
    },
    veldraConvertOutput: (out, err) => {
      if (pending) {
        pending.out += out;
        pending.err += err;
      }
    },
  };

  // What a test sees of the page.
  window.veldraConvertTest = {
    ready: () => ready,
    busy: () => busy,
    // The last conversion: {status, out, err, files, command}, or null.
    lastRun: () => lastRun,
  };
})();
