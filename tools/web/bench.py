#!/usr/bin/python3
"""Benchmarks of the web pages against the native program (not tests).

    nice /usr/bin/python3 tools/web/bench.py [--page build-web/page]
        [--veldra build/veldra] [--keys 60] [--loads 3]

Prints:
- the size of each file of the page as a server sends it (gzip -9);
- the time from loading the editor's page to its first frame on the canvas
  and to its first wait for a key, with a cold browser cache and then warm;
- per key, in the page and in the native --headless program: a key that
  does nothing (Z at the root menu), a screen refresh (the pointer moved in
  VIEW mode, which redraws the screen from the page) and an image operation
  (IMAGE FIXED NEGATE of the whole screen). The page's figures come from
  synthetic key events dispatched inside the page, each once the program
  waits again, timed to its next wait (the frame drawn on the canvas
  included); the native figures from the --headless program's CPU time with
  and without the keys (headless, it draws no frame per key: add the render
  figure). "net" is the key less the key that does nothing.

Needs Debian's chromium, chromium-driver and python3-selenium; run with
Debian's /usr/bin/python3 on an otherwise quiet machine where possible.
"""
import argparse
import gzip
import os
import statistics
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ left in the work tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'web'))
import web_page_test as harness  # noqa: E402  (the same browser setup and server)

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))

# The first frame: the first picture put on any canvas, timed from the start
# of the navigation.
PROBE = '''
(function () {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function () {
    if (window.__veldraFirstFrame === undefined) window.__veldraFirstFrame = performance.now();
    return put.apply(this, arguments);
  };
})();
'''

# Types `rounds` rounds of `keys` (each {code, key, ctrl, shift, alt}) as
# synthetic key events, each once the program waits with nothing queued;
# returns the milliseconds from each of the `timed` keys (their indices in a
# round) to the program's next wait. A key wakes the waiting program at
# once (src/platform/web/web_host.cpp), so this is the program's work for the
# key, its frame on the canvas included, and the page's own small overhead
# (the key that does nothing shows it).
TYPE_IN_PAGE = '''
const [rounds, keys, timed, done] = [arguments[0], arguments[1], arguments[2], arguments[arguments.length - 1]];
const channel = new MessageChannel();
const turn = () => new Promise((resolve) => { channel.port1.onmessage = resolve; channel.port2.postMessage(0); });
async function idle() { while (!window.veldraTest.idle()) await turn(); }
function press(k) {
  const init = {code: k.code, key: k.key, ctrlKey: !!k.ctrl, shiftKey: !!k.shift, altKey: !!k.alt, bubbles: true,
                cancelable: true};
  window.dispatchEvent(new KeyboardEvent('keydown', init));
  window.dispatchEvent(new KeyboardEvent('keyup', init));
}
(async () => {
  const times = [];
  for (let r = 0; r < rounds; ++r) {
    for (let i = 0; i < keys.length; ++i) {
      await idle();
      const start = performance.now();
      press(keys[i]);
      await idle();
      if (timed.includes(i)) times.push(performance.now() - start);
    }
  }
  done(times);
})();
'''


def key(code, key_value, **mods):
    return dict(code=code, key=key_value, **mods)


# Each measure: where it starts (native script tokens, typed through
# WebDriver in the page), one round of keys as page key events, which of
# them the page times, the round as native tokens, and the native control
# round that differs only in the measured work.
MEASURES = {
    # Z at the root menu: no item starts with it; nothing is drawn.
    'noop': ('"/"', [key('KeyZ', 'z')], [0], '"Z"', None),
    # The pointer moved in VIEW mode: the screen redrawn from the page.
    'refresh': ('<Esc>', [key('ArrowRight', 'ArrowRight'), key('ArrowLeft', 'ArrowLeft')], [0, 1],
                '<Right> <Left>', None),
    # IMAGE FIXED NEGATE of the whole screen (640 x 480): the final Enter
    # runs it; natively against the same round ending in Esc.
    'negate': ('"/" "IFN" <Home> <Enter> <End> <Enter>',
               [key('KeyN', 'n'), key('Home', 'Home'), key('Enter', 'Enter'), key('End', 'End'),
                key('Enter', 'Enter')], [4],
               '"N" <Home> <Enter> <End> <Enter>', '"N" <Home> <Enter> <End> <Esc>'),
}


def page_sizes(page):
    print('Page files, gzip -9 (as a server sends them):')
    total = total_gz = 0
    for name in sorted(os.listdir(page)):
        with open(os.path.join(page, name), 'rb') as f:
            data = f.read()
        packed = len(gzip.compress(data, 9))
        total += len(data)
        total_gz += packed
        print('  %-26s %9d bytes  %9d gzip -9' % (name, len(data), packed))
    print('  %-26s %9d bytes  %9d gzip -9' % ('all', total, total_gz))


def load_times(driver, server, loads):
    driver.execute_cdp_cmd('Page.addScriptToEvaluateOnNewDocument', {'source': PROBE})
    print('Load to first frame / to first wait for a key (ms, performance.now from navigation):')
    for n in range(loads):
        if n == 0:
            driver.execute_cdp_cmd('Network.clearBrowserCache', {})
        driver.get(server.url('index.html'))
        first_wait = harness.wait_for(driver, 'return window.veldraTest && window.veldraTest.idle() && performance.now()',
                                      'the first wait for a key')
        first_frame = driver.execute_script('return window.__veldraFirstFrame')
        print('  %-5s first frame %7.0f   first key wait %7.0f' % ('cold' if n == 0 else 'warm', first_frame, first_wait))


def page_key_times(driver, server, rounds):
    """Milliseconds per measured key in the page (median)."""
    results = {}
    for name, (setup, keys, timed, _, _) in MEASURES.items():
        page = harness.EditorPage(driver, server)
        page.open()
        page.type_script(setup)
        driver.set_script_timeout(600)
        results[name] = statistics.median(driver.execute_async_script(TYPE_IN_PAGE, rounds, keys, timed))
    return results


# The screen made into pels in the page, as before each present: the same
# VideoHardware::render() the test hook calls (plus its RGBA copy).
RENDER_IN_PAGE = '''
const times = [];
const dims = Module._malloc(8);
for (let i = 0; i < arguments[0]; ++i) {
  const start = performance.now();
  Module._veldra_test_frame(dims);
  times.push(performance.now() - start);
}
Module._free(dims);
times.sort((a, b) => a - b);
return times[times.length >> 1];
'''


def native_render(bench):
    """Milliseconds of BM_RenderVga and BM_RefreshVga/1024 (veldra_bench)."""
    if not os.path.exists(bench):
        return {}
    run = subprocess.run([bench, '--benchmark_filter=BM_RenderVga|BM_RefreshVga/1024', '--benchmark_format=csv'],
                         capture_output=True, text=True, timeout=600)
    found = {}
    for line in run.stdout.splitlines():
        fields = line.split(',')
        if len(fields) > 4 and fields[0].strip('"') in ('BM_RenderVga', 'BM_RefreshVga/1024'):
            scale = {'ns': 1e-6, 'us': 1e-3, 'ms': 1.0}[fields[4].strip('"')]
            found[fields[0].strip('"')] = float(fields[3]) * scale
    return found


def native_seconds(veldra, script):
    """The least CPU time (user + system) of three --headless runs of the
    script, in seconds: less disturbed by other work on the machine than
    the wall clock."""
    with tempfile.TemporaryDirectory() as work:
        drive = os.path.join(work, 'C')
        os.makedirs(drive)
        keys_file = os.path.join(work, 'bench.keys')
        with open(keys_file, 'w') as f:
            f.write(script)
        best = None
        for _ in range(3):
            process = subprocess.Popen([veldra, '--headless', '--keys', keys_file], cwd=drive,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, _, usage = os.wait4(process.pid, 0)
            process.returncode = 0
            elapsed = usage.ru_utime + usage.ru_stime
            best = elapsed if best is None else min(best, elapsed)
        return best


def native_key_times(veldra, rounds):
    """Milliseconds per measured key natively: the run with the rounds less
    the run without them (or with the control rounds)."""
    results = {}
    for name, (setup, _, timed, tokens, control) in MEASURES.items():
        with_keys = native_seconds(veldra, setup + (' ' + tokens) * rounds)
        without = native_seconds(veldra, setup + ((' ' + control) * rounds if control else ''))
        results[name] = (with_keys - without) * 1000 / (rounds * len(timed))
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', default=os.path.join(ROOT, 'build-web', 'page'))
    parser.add_argument('--veldra', default=os.path.join(ROOT, 'build', 'veldra'),
                        help='the native program; veldra_bench beside it is run for the render figures')
    parser.add_argument('--keys', type=int, default=60, help='rounds of each measured key in the page')
    parser.add_argument('--native-keys', type=int, default=1000, help='rounds of each measured key natively')
    parser.add_argument('--loads', type=int, default=3)
    args = parser.parse_args()
    page_sizes(args.page)

    work = tempfile.mkdtemp(prefix='veldra-webbench-')
    downloads = os.path.join(work, 'downloads')
    os.makedirs(downloads)
    driver = harness.start_browser(os.path.join(work, 'profile'), downloads)
    server = harness.Server(args.page)
    try:
        load_times(driver, server, args.loads)
        page = page_key_times(driver, server, args.keys)
        page_render = driver.execute_script(RENDER_IN_PAGE, 200)
    finally:
        driver.quit()
        server.close()
    native = native_key_times(args.veldra, args.native_keys)
    rendered = native_render(os.path.join(os.path.dirname(args.veldra), 'veldra_bench'))
    print('Screen made into pels, 640x480 (ms): page %.3f (median of 200, with its RGBA copy); native %s'
          ' (BM_RenderVga); native page-to-screen refresh %s (BM_RefreshVga/1024)' % (
              page_render, '%.3f' % rendered['BM_RenderVga'] if 'BM_RenderVga' in rendered else '-',
              '%.3f' % rendered['BM_RefreshVga/1024'] if 'BM_RefreshVga/1024' in rendered else '-'))
    print('Per key (ms; page: median time from the key to the next wait, of %d; native: CPU time of the run with %d rounds less the run'
          ' without, per key):' % (args.keys, args.native_keys))
    print('  %-34s %9s %9s' % ('', 'page', 'native'))
    labels = {'noop': 'key that does nothing', 'refresh': 'screen refresh (pointer key)',
              'negate': 'NEGATE 640x480 range'}
    print('  %-34s %9.2f %9.3f' % (labels['noop'], page['noop'], native['noop']))
    print('  %-34s %9.2f %9.3f' % (labels['refresh'] + ', net', page['refresh'] - page['noop'],
                                   native['refresh'] - native['noop']))
    # The native control round already takes out the cost of a key.
    print('  %-34s %9.2f %9.3f' % (labels['negate'] + ', net', page['negate'] - page['noop'], native['negate']))
    return 0


if __name__ == '__main__':
    sys.exit(main())
