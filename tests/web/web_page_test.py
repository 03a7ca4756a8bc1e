#!/usr/bin/python3
"""The web pages in Debian's headless Chromium, against the Linux program.

    /usr/bin/python3 tests/web/web_page_test.py --page build-web/page \
        --veldra build/veldra --convert build/veldra-convert [-k NAME] [--keep DIR]

Every test runs the native program on the same input in the same run and
compares: no stored results. The page is served by this script on an
ephemeral port of 127.0.0.1; each test gets a server of its own, so each is
its own origin with its own (empty) browser storage for drive C:. Keys of a
key script (tests/web/keys, the native --keys format) are typed as browser
key events, each once the page says the program waits for a key with
nothing queued (window.veldraTest.idle), as the native --headless types them.

Needs Debian's chromium, chromium-driver, python3-selenium and python3-pil;
run it with Debian's /usr/bin/python3.
"""
import argparse
import base64
import functools
import http.server
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

HERE = os.path.dirname(os.path.abspath(__file__))
KEYS = os.path.join(HERE, 'keys')
FIXTURES = os.path.join(HERE, '..', 'fixtures')

# How long the page may take for one step (loading, one key, a download);
# generous, since the machine may be busy with other builds. Not a measure
# of speed: the benchmarks (tools/web/bench.py) time the page.
STEP_SECONDS = 120

# ---------------------------------------------------------------------------
# Key scripts, as the native --keys reads them


NAMED = {
    'Enter': Keys.ENTER, 'Esc': Keys.ESCAPE, 'Tab': Keys.TAB, 'Backspace': Keys.BACKSPACE, 'Space': Keys.SPACE,
    'Up': Keys.UP, 'Down': Keys.DOWN, 'Left': Keys.LEFT, 'Right': Keys.RIGHT, 'Home': Keys.HOME, 'End': Keys.END,
    'PgUp': Keys.PAGE_UP, 'PgDn': Keys.PAGE_DOWN, 'Ins': Keys.INSERT, 'Del': Keys.DELETE,
    **{'F%d' % n: getattr(Keys, 'F%d' % n) for n in range(1, 13)},
}
MODIFIERS = {'Shift': Keys.SHIFT, 'Ctrl': Keys.CONTROL, 'Alt': Keys.ALT}
# Characters typed with Shift held on a US keyboard: the page takes a key
# by its place (the DOM code) and the Shift state, as a PC keyboard does.
SHIFTED = set('~!@#$%^&*()_+{}|:"<>?ABCDEFGHIJKLMNOPQRSTUVWXYZ')


def parse_key_script(text):
    """The keys of a script as (modifiers, key) pairs, in order.

    Only what the tests type is taken: text in quotes, named keys and their
    Shift-/Ctrl-/Alt- forms, Ctrl-Break. Anything else (mouse, <Snap>,
    repeats) is an error, not silently skipped.
    """
    keys = []
    for match in re.finditer(r'#[^\n]*|"([^"]*)"|<([^>]*)>|(\S+)', text):
        quoted, named, bare = match.group(1), match.group(2), match.group(3)
        if match.group(0).startswith('#'):
            continue
        if bare is not None:
            raise ValueError('not a key: ' + bare)
        if quoted is not None:
            for ch in quoted:
                keys.append(((Keys.SHIFT,) if ch in SHIFTED else (), Keys.SPACE if ch == ' ' else ch))
            continue
        if named == 'Ctrl-Break':
            keys.append(((Keys.CONTROL,), Keys.PAUSE))
            continue
        mods = []
        name = named
        while '-' in name and name.split('-', 1)[0] in MODIFIERS:
            head, name = name.split('-', 1)
            mods.append(MODIFIERS[head])
        if name in NAMED:
            keys.append((tuple(mods), NAMED[name]))
        elif len(name) == 1 and mods:
            keys.append((tuple(mods), name.lower()))
        else:
            raise ValueError('key the test does not type: <%s>' % named)
    return keys


def key_script(name):
    with open(os.path.join(KEYS, name)) as f:
        return f.read()


# ---------------------------------------------------------------------------
# The native program


class Native:
    def __init__(self, veldra, convert):
        self.veldra = veldra
        self.convert = convert

    def run(self, drive_c, keys_file, out_dir, stem):
        """The native --headless run of a key script in drive_c (its C:);
        returns the screenshot's RGB image and the sound log's lines."""
        shot = os.path.join(out_dir, stem + '-native.png')
        sound = os.path.join(out_dir, stem + '-native.sound')
        run = subprocess.run([self.veldra, '--headless', '--keys', keys_file, '--screenshot', shot,
                              '--sound-log', sound], cwd=drive_c, capture_output=True, text=True, timeout=300)
        if run.returncode != 3:
            raise AssertionError('native veldra ended with %d (3 expected): %s' % (run.returncode, run.stderr))
        with open(sound) as f:
            lines = [line.rstrip('\n') for line in f if line.strip()]
        return Image.open(shot).convert('RGB'), lines


# ---------------------------------------------------------------------------
# The browser and the page


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, '.wasm': 'application/wasm',
                      '.js': 'text/javascript'}

    def log_message(self, *args):
        pass


class Server:
    """The page's folder on an ephemeral port of 127.0.0.1."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, page):
        return 'http://127.0.0.1:%d/%s' % (self.httpd.server_address[1], page)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def start_browser(profile, downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    # As root Chromium needs these, and without the rest it keeps trying the
    # network.
    for arg in ('--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
                '--window-size=1400,900', '--autoplay-policy=no-user-gesture-required',
                '--user-data-dir=' + profile):
        options.add_argument(arg)
    options.add_experimental_option('prefs', {'download.default_directory': downloads,
                                              'download.prompt_for_download': False,
                                              'profile.default_content_setting_values.automatic_downloads': 1})
    driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    driver.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': downloads})
    return driver


def wait_for(driver, script, what, seconds=STEP_SECONDS):
    end = time.time() + seconds
    while time.time() < end:
        value = driver.execute_script(script)
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError('timed out waiting for ' + what + '; the page says: ' + page_console(driver))


def page_console(driver):
    try:
        return driver.execute_script('const c = document.getElementById("console"); return c ? c.textContent : ""')
    except Exception:  # noqa: BLE001 (only for a message)
        return '(no console)'


class EditorPage:
    def __init__(self, driver, server):
        self.driver = driver
        self.server = server

    def open(self):
        self.driver.get(self.server.url('index.html'))
        self.wait_idle()

    def reload(self):
        self.driver.refresh()
        self.wait_idle()

    def wait_idle(self):
        # Also fails at once if the program ended.
        end = time.time() + STEP_SECONDS
        while time.time() < end:
            state = self.driver.execute_script(
                'const t = window.veldraTest; return t ? [t.idle(), t.ended()] : [false, null]')
            if state[0]:
                return
            if state[1] is not None:
                raise AssertionError('the program ended (status %s): %s' % (state[1], page_console(self.driver)))
            time.sleep(0.02)
        raise AssertionError('the page did not come to wait for a key: ' + page_console(self.driver))

    def type_script(self, text):
        for mods, key in parse_key_script(text):
            self.wait_idle()
            chain = ActionChains(self.driver)
            for m in mods:
                chain.key_down(m)
            chain.send_keys(key)
            for m in reversed(mods):
                chain.key_up(m)
            chain.perform()
        self.wait_idle()

    def frame(self):
        frame = self.driver.execute_script('return window.veldraTest.frameBase64()')
        rgba = base64.b64decode(frame['rgba'])
        return Image.frombytes('RGBA', (frame['width'], frame['height']), rgba).convert('RGB')

    def sound_log(self):
        return list(self.driver.execute_script('return window.veldraTest.soundLog()'))

    def files(self):
        return list(self.driver.execute_script('return window.veldraTest.files()'))

    def read_file(self, name):
        data = self.driver.execute_script(
            'const b = window.veldraTest.readFile(arguments[0]); let s = "";'
            'for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));'
            'return btoa(s);', name)
        return base64.b64decode(data)

    def upload(self, path):
        """Puts a file into C: through the page's own file chooser."""
        self.driver.find_element(By.ID, 'upload').send_keys(path)
        name = os.path.basename(path)
        wait_for(self.driver, 'return window.veldraTest.files().includes(%r) && !window.veldraTest.syncing()' % name,
                 name + ' in C:')

    def wait_stored(self):
        """Until what the program wrote in C: is in the browser's storage."""
        time.sleep(0.1)
        wait_for(self.driver, 'return !window.veldraTest.syncing()', 'C: written to the storage')

    def download(self, name, downloads):
        """Clicks the file's link in the list beside the screen; returns the
        downloaded file's bytes."""
        target = os.path.join(downloads, name)
        if os.path.exists(target):
            os.remove(target)
        link = wait_for(self.driver, 'for (const a of document.querySelectorAll("#files a"))'
                        ' if (a.textContent === %r) return a; return null;' % name, 'the link to ' + name)
        link.click()
        return wait_download(target)


def wait_download(target):
    end = time.time() + STEP_SECONDS
    while time.time() < end:
        if os.path.exists(target) and not os.path.exists(target + '.crdownload'):
            with open(target, 'rb') as f:
                return f.read()
        time.sleep(0.05)
    raise AssertionError('no download ' + target)


# ---------------------------------------------------------------------------
# Comparisons


def frames_differ(page, native, out_dir, stem):
    """An explanation when the two frames are not the same pels, else None.
    Both are kept in out_dir either way."""
    page.save(os.path.join(out_dir, stem + '-page.png'))
    if page.size != native.size:
        return 'the page shows %dx%d, the native screenshot is %dx%d' % (page.size + native.size)
    a, b = page.tobytes(), native.tobytes()
    if a == b:
        return None
    width = page.size[0]
    wrong = [i // 3 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3]]
    first = wrong[0]
    return '%d pels differ, the first at (%d, %d): page %s, native %s' % (
        len(wrong), first % width, first // width, tuple(a[first * 3:first * 3 + 3]), tuple(b[first * 3:first * 3 + 3]))


class Context:
    def __init__(self, args, driver, work, downloads):
        self.args = args
        self.driver = driver
        self.work = work
        self.downloads = downloads
        self.native = Native(args.veldra, args.convert)
        self.servers = []

    def editor(self):
        server = Server(self.args.page)
        self.servers.append(server)
        return EditorPage(self.driver, server)

    def drive(self, name, files=()):
        """A fresh folder for the native program's C:, holding `files`
        ((name, source path) pairs)."""
        path = os.path.join(self.work, name)
        os.makedirs(path)
        for file_name, source in files:
            shutil.copyfile(source, os.path.join(path, file_name))
        return path

    def staged(self, name, source):
        """The file under the name it is uploaded by."""
        folder = tempfile.mkdtemp(dir=self.work, prefix='upload-')
        path = os.path.join(folder, name)
        shutil.copyfile(source, path)
        return path


# ---------------------------------------------------------------------------
# The tests


def compare_script(ctx, stem, keys_name, files=()):
    """The page and the native program after the same key script, with the
    same files in C:: the frame in the mode's own pels and the sound log."""
    keys_file = os.path.join(KEYS, keys_name)
    native_c = ctx.drive(stem, files)
    native_frame, native_sound = ctx.native.run(native_c, keys_file, ctx.work, stem)
    page = ctx.editor()
    page.open()
    for file_name, source in files:
        page.upload(ctx.staged(file_name, source))
    page.type_script(key_script(keys_name))
    problem = frames_differ(page.frame(), native_frame, ctx.work, stem)
    assert problem is None, 'frame: ' + problem
    page_sound = page.sound_log()
    assert page_sound == native_sound, 'sound log: page %r, native %r' % (page_sound, native_sound)
    return page, native_c


def test_menus(ctx):
    compare_script(ctx, 'menus', 'menus.keys')


def test_drawing_with_text(ctx):
    compare_script(ctx, 'drawing', 'drawing.keys')


def test_read_macpaint(ctx):
    compare_script(ctx, 'macpaint', 'macpaint.keys',
                   [('PIC.MAC', os.path.join(FIXTURES, 'formats/macpaint/bare.mac'))])


def test_screen_mode_switch(ctx):
    """The page's frame follows a mode switch: size, palette and pels."""
    compare_script(ctx, 'screen_mode', 'screen_mode.keys')


def test_save_vlz_download(ctx):
    """PIC.PCX uploaded, READ, a range saved as VLZ, KEPT.VLZ downloaded
    from the list beside the screen: the native program's file, byte for
    byte."""
    page, native_c = compare_script(ctx, 'save_vlz', 'save_vlz.keys',
                                    [('PIC.PCX', os.path.join(FIXTURES, 'formats/pcx/pillow_v2.pcx'))])
    with open(os.path.join(native_c, 'KEPT.VLZ'), 'rb') as f:
        native = f.read()
    page.wait_stored()
    downloaded = page.download('KEPT.VLZ', ctx.downloads)
    assert downloaded == native, 'KEPT.VLZ: %d bytes downloaded, %d native; first difference at %s' % (
        len(downloaded), len(native), next((i for i, (x, y) in enumerate(zip(downloaded, native)) if x != y), 'the end'))


def test_reload_keeps_drive_c(ctx):
    """CONFIG.VX written by KEEP and a file uploaded to C: are there after a
    reload, with the same bytes, and the program started again reads the
    configuration (the talker stays on): frame and sound log as the native
    program's with the native CONFIG.VX."""
    mac = os.path.join(FIXTURES, 'formats/macpaint/bare.mac')
    native_c = ctx.drive('reload', [('PIC.MAC', mac)])
    ctx.native.run(native_c, os.path.join(KEYS, 'keep_config.keys'), ctx.work, 'keep_config')
    native_frame, native_sound = ctx.native.run(native_c, os.path.join(KEYS, 'after_reload.keys'), ctx.work,
                                                'after_reload')
    with open(os.path.join(native_c, 'CONFIG.VX'), 'rb') as f:
        native_config = f.read()

    page = ctx.editor()
    page.open()
    page.upload(ctx.staged('PIC.MAC', mac))
    page.type_script(key_script('keep_config.keys'))
    page.wait_stored()
    assert 'CONFIG.VX' in page.files(), 'KEEP wrote no CONFIG.VX: %r' % page.files()
    page.reload()
    files = page.files()
    assert 'CONFIG.VX' in files and 'PIC.MAC' in files, 'C: after the reload: %r' % files
    assert page.read_file('CONFIG.VX') == native_config, 'CONFIG.VX after the reload is not the native one'
    with open(mac, 'rb') as f:
        assert page.read_file('PIC.MAC') == f.read(), 'PIC.MAC after the reload is not the uploaded file'
    assert page.sound_log() == [], 'sounds before any key after the reload: %r' % page.sound_log()
    page.type_script(key_script('after_reload.keys'))
    problem = frames_differ(page.frame(), native_frame, ctx.work, 'after_reload')
    assert problem is None, 'frame after the reload: ' + problem
    assert page.sound_log() == native_sound, 'sound log after the reload: page %r, native %r' % (
        page.sound_log(), native_sound)


def test_converter_page_gem_to_png(ctx):
    """The converter page given a GEM file through its chooser: the PNG it
    downloads has the command line's pels, and its messages are the command
    line's (none for a good file)."""
    gem = ctx.staged('PICTURE.IMG', os.path.join(FIXTURES, 'formats/gem/pbmtogem.img'))
    native_out = os.path.join(ctx.work, 'convert-native')
    os.makedirs(native_out)
    run = subprocess.run([ctx.args.convert, '-j', '1', '--to', 'png', 'PICTURE.IMG', '-o', native_out + '/'],
                         cwd=os.path.dirname(gem), capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, 'native veldra-convert: %d %s' % (run.returncode, run.stderr)
    native_png = Image.open(os.path.join(native_out, 'PICTURE.png'))

    server = Server(ctx.args.page)
    ctx.servers.append(server)
    target = os.path.join(ctx.downloads, 'PICTURE.png')
    if os.path.exists(target):
        os.remove(target)
    ctx.driver.get(server.url('convert.html'))
    wait_for(ctx.driver, 'return window.veldraConvertTest && window.veldraConvertTest.ready()', 'the converter')
    ctx.driver.find_element(By.ID, 'choose').send_keys(gem)
    last = wait_for(ctx.driver, 'const t = window.veldraConvertTest; return !t.busy() && t.lastRun()',
                    'the conversion')
    assert last['status'] == run.returncode, 'page status %r, command line %r' % (last['status'], run.returncode)
    assert last['err'] == run.stderr and last['out'] == run.stdout, 'messages: page %r, command line %r' % (
        last['out'] + last['err'], run.stdout + run.stderr)
    assert last['files'] == ['PICTURE.png'], 'page wrote %r' % last['files']
    page_png = Image.open(io.BytesIO(wait_download(target)))
    assert page_png.size == native_png.size, 'size: page %r, command line %r' % (page_png.size, native_png.size)
    assert page_png.convert('RGB').tobytes() == native_png.convert('RGB').tobytes(), 'the PNGs differ in pels'
    # Not a blank picture: the fixture has both colours.
    assert len(set(native_png.convert('L').getdata())) == 2


def test_converter_page_messages(ctx):
    """A batch with a file cut short, and a usage error: the page's
    messages, exit status and written files are the command line's."""
    formats = os.path.join(FIXTURES, 'formats')
    batch = [ctx.staged(name, os.path.join(formats, source)) for name, source in (
        ('PICTURE.IMG', 'gem/pbmtogem.img'), ('BARE.MAC', 'macpaint/bare.mac'), ('TRUNC.MAC', 'macpaint/truncated.mac'))]
    cases = [(['--to', 'png'], batch), (['--to', 'nosuch', '--crop'], batch[:1])]
    server = Server(ctx.args.page)
    ctx.servers.append(server)
    ctx.driver.get(server.url('convert.html'))
    wait_for(ctx.driver, 'return window.veldraConvertTest && window.veldraConvertTest.ready()', 'the converter')
    for n, (options, inputs) in enumerate(cases):
        # The command line in a folder holding the inputs under the same names.
        folder = os.path.join(ctx.work, 'convert-messages-%d' % n)
        os.makedirs(folder)
        for path in inputs:
            shutil.copyfile(path, os.path.join(folder, os.path.basename(path)))
        names = [os.path.basename(p) for p in inputs]
        run = subprocess.run([ctx.args.convert, '-j', '1'] + options + names + ['-o', 'converted/'], cwd=folder,
                             capture_output=True, text=True, timeout=120)
        native_files = sorted(os.listdir(os.path.join(folder, 'converted'))) if os.path.isdir(
            os.path.join(folder, 'converted')) else []
        field = ctx.driver.find_element(By.ID, 'options')
        field.clear()
        field.send_keys(' '.join(options))
        ctx.driver.execute_script('window.veldraConvertTestMark = window.veldraConvertTest.lastRun();')
        ctx.driver.find_element(By.ID, 'choose').send_keys('\n'.join(inputs))
        last = wait_for(ctx.driver, 'const t = window.veldraConvertTest; const r = t.lastRun();'
                        'return !t.busy() && r && r !== window.veldraConvertTestMark && r', 'the conversion')
        assert run.returncode != 0 and run.stderr, 'the case shows no message: %r' % options
        assert last['status'] == run.returncode, '%r: page status %r, command line %r' % (
            options, last['status'], run.returncode)
        assert (last['out'], last['err']) == (run.stdout, run.stderr), '%r: page %r, command line %r' % (
            options, last['out'] + last['err'], run.stdout + run.stderr)
        assert last['files'] == native_files, '%r: page wrote %r, command line %r' % (
            options, last['files'], native_files)


TESTS = [test_menus, test_drawing_with_text, test_read_macpaint, test_screen_mode_switch, test_save_vlz_download,
         test_reload_keeps_drive_c, test_converter_page_gem_to_png, test_converter_page_messages]


def main():
    root = os.path.abspath(os.path.join(HERE, '..', '..'))
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', default=os.path.join(root, 'build-web', 'page'))
    parser.add_argument('--veldra', default=os.path.join(root, 'build', 'veldra'))
    parser.add_argument('--convert', default=os.path.join(root, 'build', 'veldra-convert'))
    parser.add_argument('-k', dest='only', help='run the tests whose name contains this')
    parser.add_argument('--keep', help='keep the frames and files compared in this folder')
    args = parser.parse_args()
    args.page = os.path.abspath(args.page)
    for needed in (os.path.join(args.page, 'index.html'), os.path.join(args.page, 'convert.html'), args.veldra,
                   args.convert):
        if not os.path.exists(needed):
            print('missing ' + needed + ' (build the page with tools/web/build.sh and the program with the'
                  ' release preset)', file=sys.stderr)
            return 2

    work = tempfile.mkdtemp(prefix='veldra-webtest-')
    profile = os.path.join(work, 'profile')
    downloads = os.path.join(work, 'downloads')
    os.makedirs(downloads)
    driver = start_browser(profile, downloads)
    ctx = Context(args, driver, work, downloads)
    failed = 0
    try:
        for test in TESTS:
            if args.only and args.only not in test.__name__:
                continue
            start = time.time()
            try:
                test(ctx)
                print('PASS %s (%.1f s)' % (test.__name__, time.time() - start), flush=True)
            except Exception as e:  # noqa: BLE001 (every failure is reported, the rest still run)
                failed += 1
                print('FAIL %s: %s' % (test.__name__, e), flush=True)
                if not isinstance(e, AssertionError):
                    traceback.print_exc()
    finally:
        driver.quit()
        for server in ctx.servers:
            server.close()
        if args.keep:
            shutil.copytree(work, args.keep, dirs_exist_ok=True,
                            ignore=shutil.ignore_patterns('profile'))
        shutil.rmtree(work, ignore_errors=True)
    print('%d failed' % failed if failed else 'all passed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
