#!/usr/bin/python3
"""A quick look at the web page in Debian's headless Chromium.

    /usr/bin/python3 tools/web/smoke.py [build-web/page] [--query '?adapter=ega']
        [--keys 'QY'] [--shot /tmp/page.png] [--frame /tmp/frame.png]
        [--native build/veldra]

Serves the page on a free port of 127.0.0.1, opens it, waits until the
program waits for a key, optionally types keys, then writes a screenshot of
the page and the program's own frame (window.veldraTest.frame) as PNG, and
prints the sound log and the files in C:. With --native, the same keys go
to the native program (--headless --keys) and the frame and the sound log
must equal its --screenshot and --sound-log; the exit status says whether
they did. Needs chromium, chromium-driver and python3-selenium (Debian); run
it with Debian's /usr/bin/python3.
"""
import argparse
import base64
import os
import subprocess
import sys
import tempfile
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'web'))
import web_page_test as harness  # noqa: E402  (the same browser setup and server as the tests)


def wait_idle(driver, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        if driver.execute_script('return window.veldraTest && window.veldraTest.idle()'):
            return True
        if driver.execute_script('return window.veldraTest && window.veldraTest.ended() !== null'):
            return False
        time.sleep(0.05)
    return False


def save_frame(driver, path):
    from PIL import Image
    frame = driver.execute_script('return window.veldraTest.frameBase64()')
    rgba = base64.b64decode(frame['rgba'])
    Image.frombytes('RGBA', (frame['width'], frame['height']), rgba).convert('RGB').save(path)
    return frame['width'], frame['height']


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('page', nargs='?', default=os.path.join(os.path.dirname(__file__), '../../build-web/page'))
    parser.add_argument('--query', default='')
    parser.add_argument('--keys', default='', help='characters typed one at a time (Enter as ~)')
    parser.add_argument('--shot', default='/tmp/veldra-page.png')
    parser.add_argument('--frame', default='/tmp/veldra-frame.png')
    parser.add_argument('--native', help='the native program, to compare the frame and the sounds with')
    args = parser.parse_args()

    server = harness.Server(os.path.abspath(args.page))
    work = tempfile.mkdtemp(prefix='veldra-chromium-')
    driver = harness.start_browser(os.path.join(work, 'profile'), os.path.join(work, 'downloads'))
    try:
        url = server.url('index.html' + args.query)
        start = time.time()
        driver.get(url)
        if not wait_idle(driver):
            print('the page did not come to wait for a key', file=sys.stderr)
            print(driver.execute_script('return document.getElementById("console").textContent'), file=sys.stderr)
            return 1
        print('first wait for a key after %.2f s' % (time.time() - start))
        body = driver.find_element('tag name', 'body')
        for ch in args.keys:
            ActionChains(driver).send_keys(Keys.ENTER if ch == '~' else ch).perform()
            if not wait_idle(driver):
                break
        driver.save_screenshot(args.shot)
        print('frame', save_frame(driver, args.frame), '->', args.frame, '; page ->', args.shot)
        sounds = driver.execute_script('return window.veldraTest.soundLog()')
        print('sound log:', sounds)
        print('files in C:', driver.execute_script('return window.veldraTest.files()'))
        print('console:', driver.execute_script('return document.getElementById("console").textContent'))
        del body
    finally:
        driver.quit()
        server.close()
    if args.native:
        return 0 if same_as_native(args, sounds) else 1
    return 0


def same_as_native(args, sounds):
    """Types the keys into the native program and compares its screenshot
    and sound log with the page's frame and sounds."""
    from PIL import Image
    work = tempfile.mkdtemp(prefix='veldra-native-')
    script = ' '.join('<Enter>' if ch == '~' else '"%s"' % ch.replace('\\', '\\\\').replace('"', '\\"')
                      for ch in args.keys)
    with open(os.path.join(work, 'keys'), 'w') as out:
        out.write(script + '\n')
    options = []
    for name, value in __import__('urllib.parse').parse.parse_qsl(args.query.lstrip('?'), keep_blank_values=True):
        options += ['--' + name] + ([value] if value else [])
    run = subprocess.run([os.path.abspath(args.native), '--headless', '--keys', 'keys', '--screenshot', 'screen.png',
                          '--sound-log', 'sounds.log'] + options, cwd=work, capture_output=True, text=True)
    if run.returncode != 3:
        print('the native program ended with status %d: %s' % (run.returncode, run.stderr), file=sys.stderr)
        return False
    native = Image.open(os.path.join(work, 'screen.png')).convert('RGB')
    page = Image.open(args.frame).convert('RGB')
    with open(os.path.join(work, 'sounds.log')) as log:
        native_sounds = log.read().split('\n')[:-1]
    same_frame = native.size == page.size and native.tobytes() == page.tobytes()
    same_sounds = native_sounds == sounds
    print('native frame %dx%d: %s; native sounds %s: %s' % (native.size + ('same' if same_frame else 'DIFFERENT',
                                                               native_sounds, 'same' if same_sounds else 'DIFFERENT')))
    return same_frame and same_sounds


if __name__ == '__main__':
    sys.exit(main())
