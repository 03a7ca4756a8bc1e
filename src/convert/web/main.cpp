// veldra-convert as a web page (web/convert.html): the converter's own
// command line, run on the files the page has put into its folder.
//
// The page writes the dropped or chosen files into /convert under their
// names, makes that the current folder and calls veldra_convert_run with the
// arguments it would be typed with (for example "--to png A.IMG B.MAC -o
// converted/"), one to a line. The converter's standard output and error
// come back to the page as text, so its messages are the command line's own;
// the page offers what landed in converted/ as downloads.
//
// The page has no threads: "-j" is refused and the batch runs one file at a
// time. PNG is written through the browser (src/platform/web/images), which
// waits for the browser's promises through Asyncify; the page therefore calls
// this function asynchronously (ccall with {async: true}).

#include <emscripten.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "convert/converter.h"

EM_JS(void, veldra_js_convert_output, (const char* out, const char* err), {
  if (Module.veldraConvertOutput) Module.veldraConvertOutput(UTF8ToString(out), UTF8ToString(err));
});

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

bool asks_for_jobs(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a.rfind("-j", 0) == 0) return true;
  return false;
}

}  // namespace

extern "C" {

// Runs the converter on `arguments` (one to a line); returns its exit status
// (0 every file converted, 1 some failed, 2 usage) and hands its output and
// messages to Module.veldraConvertOutput.
EMSCRIPTEN_KEEPALIVE int veldra_convert_run(const char* arguments) {
  std::vector<std::string> args = lines_of(arguments ? arguments : "");
  std::ostringstream out, err;
  int status = 2;
  if (asks_for_jobs(args)) {
    err << "veldra-convert: -j: the page converts one file at a time (it has no threads)\n"
           "(see veldra-convert --help)\n";
  } else {
    // One worker, whatever the browser says of its cores: there are no
    // threads to start.
    const std::vector<std::string> one_worker{"-j", "1"};
    args.insert(args.begin(), one_worker.begin(), one_worker.end());
    try {
      status = veldra::convert::run(args, out, err);
    } catch (const std::exception& e) {
      err << "veldra-convert: " << e.what() << "\n";
      status = 1;
    }
  }
  veldra_js_convert_output(out.str().c_str(), err.str().c_str());
  return status;
}

}  // extern "C"

int main() {
  // The progress bar is drawn only when standard error is a terminal, which
  // the page's standard error (a device of Emscripten's) claims to be; the
  // converter's messages go to the page through veldra_convert_run, so the
  // program's own standard error can be nothing.
  std::freopen("/dev/null", "w", stderr);
  return 0;
}
