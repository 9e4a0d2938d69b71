// generate_log PATH MEGABYTES: writes a run-time log of about that size:
// eight processes whose lines interleave, each running pages of trace
// entries with properly nested script-function calls (recursion included),
// their parameters and return values, and built-in calls; every call is
// returned by the end, so the profile sees no stack error. Seeded: the same
// size gives the same log.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

namespace {

// The state must start nonzero: these shifts and XORs map zero to zero, so every later draw would
// be zero too.
uint64_t state = 88172645463325252ull;

// The next pseudo-random number below n.
unsigned Random(unsigned n) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<unsigned>(state % n);
}

char const* const kBuiltins[] = {"strlen", "substr", "upper", "trim", "date_format", "html_escape", "md5", "db_query"};
char const* const kWords[] = {"render", "format", "build", "load", "check", "cart", "user", "order", "price", "page"};

struct Page {
  std::string compiled, source;
  std::vector<std::string> functions;
};

struct Call {
  bool builtin;
  std::string name;
};

// A null page makes Step pick one; otherwise it points into main's vector, which must not grow
// while processes use it. left counts the trace entries still to come outside calls before the
// page ends.
struct Process {
  int id;
  Page const* page = nullptr;
  int line = 1, left = 0;
  std::vector<Call> stack;
};

// One clock serves all processes, so times rise strictly through the file however their lines
// interleave. The FILE is borrowed: main opens and closes it.
class Log {
 public:
  explicit Log(FILE* out) : out_(out) {}
  long size() const { return size_; }

  void Entry(Process const& p, char const* kind, std::string const& detail) {
    // The clock moves 1 to 400 microseconds per entry. The carry keeps the fraction at six digits:
    // 999,900 plus 250 gives the next second and 150.
    micros_ += Random(400) + 1;
    if (micros_ >= 1000000) {
      seconds_ += micros_ / 1000000;
      micros_ %= 1000000;
    }
    if (seconds_ != stamped_) {
      static char const* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
      struct tm tm;
      gmtime_r(&seconds_, &tm);
      snprintf(stamp_, sizeof stamp_, "%s %2d %d %02d:%02d:%02d", kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900,
               tm.tm_hour, tm.tm_min, tm.tm_sec);
      stamped_ = seconds_;
    }
    int n = fprintf(out_, "%s.%06ld\t%d\t%s\t%s\t%s\t%d\t%s\n", stamp_, micros_, p.id, kind, p.page->compiled.c_str(),
                    p.page->source.c_str(), p.line, detail.c_str());
    if (n > 0) size_ += n;
  }

 private:
  FILE* out_;
  long size_ = 0;
  time_t seconds_ = 1764576000;  // 1 December 2025, 08:00 UTC
  time_t stamped_ = 0;
  long micros_ = 0;
  char stamp_[64] = "";
};

// One event of process p (sometimes two).
void Step(Log& log, Process& p, std::vector<Page> const& pages) {
  if (!p.page) {
    p.page = &pages[Random(static_cast<unsigned>(pages.size()))];
    p.line = 1;
    p.left = static_cast<int>(Random(400)) + 20;
  }
  unsigned k = Random(1000);
  // An open built-in returns before this process does anything else, so built-ins never contain
  // other calls.
  if (!p.stack.empty() && p.stack.back().builtin) {
    if (k < 300) log.Entry(p, "External Function Return Value", "value=" + std::to_string(Random(1000)));
    log.Entry(p, "External Function Return", p.stack.back().name);
    p.stack.pop_back();
    return;
  }
  if (!p.stack.empty() && k < 60) {
    if (k < 30) log.Entry(p, "Function Return Value", "return=" + std::to_string(Random(100000)));
    log.Entry(p, "Function Return", p.stack.back().name);
    p.stack.pop_back();
    return;
  }
  // With a call open, k is at least 60 here, so 60 to 69 repeat that function; with none open,
  // each k below 160 picks from the page. At depth 12 this branch is skipped and k below 200 opens
  // a built-in instead, a 13th call that the process's next step closes.
  if (k < 160 && p.stack.size() < 12) {
    // Popular functions more often; now and then the open one again.
    std::vector<std::string> const& functions = p.page->functions;
    // The inner draw bounds the outer one, which favours low indexes: an inner 3 leaves 0 to 3.
    // The largest inner draw still gives a valid index.
    std::string name = !p.stack.empty() && k < 70 ? p.stack.back().name
                                                  : functions[Random(Random(static_cast<unsigned>(functions.size())) + 1)];
    log.Entry(p, "Function Call", name);
    for (unsigned j = Random(4); j > 0; j--) log.Entry(p, "Function Parameter", "p=" + std::to_string(Random(1000)));
    p.stack.push_back({false, name});
    p.line = static_cast<int>(Random(3000)) + 1;
    return;
  }
  if (k < 200) {
    std::string name = kBuiltins[Random(sizeof kBuiltins / sizeof kBuiltins[0])];
    log.Entry(p, "External Function Call", name);
    p.stack.push_back({true, name});
    return;
  }
  log.Entry(p, "Trace", "");
  p.line += Random(100) < 85 ? 1 : static_cast<int>(Random(5)) + 1;
  // The countdown runs only outside calls, so a page never ends with one open. The final unwinding
  // in main needs this, as Entry reads the page's paths.
  if (p.stack.empty() && --p.left <= 0) p.page = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  long megabytes = argc == 3 ? strtol(argv[2], nullptr, 10) : 0;
  if (megabytes <= 0) {
    fprintf(stderr, "Usage: %s path megabytes\n", argv[0]);
    return 1;
  }
  FILE* out = fopen(argv[1], "w");
  if (!out) {
    perror(argv[1]);
    return 1;
  }
  std::vector<Page> pages(40);
  for (size_t i = 0; i < pages.size(); i++) {
    pages[i].compiled = "/srv/www/site/bin/page_" + std::to_string(i) + ".ztc";
    pages[i].source = "/srv/www/site/src/page_" + std::to_string(i) + ".zt";
    // The falling j ends each name, keeping names distinct within a page even when the same words
    // are drawn.
    for (unsigned j = Random(50) + 10; j > 0; j--)
      pages[i].functions.push_back(std::string("fn_") + kWords[Random(10)] + "_" + kWords[Random(10)] + "_" +
                                   std::to_string(j));
  }
  std::vector<Process> processes(8);
  for (Process& p : processes) p.id = static_cast<int>(Random(60000)) + 1000;
  Log log(out);
  Process* current = &processes[0];
  // The size is checked between steps, so the last step and the closing returns can pass the
  // target.
  while (log.size() < megabytes * 1000000L) {
    if (Random(10) < 3) current = &processes[Random(static_cast<unsigned>(processes.size()))];
    Step(log, *current, pages);
  }
  for (Process& p : processes) {
    for (; !p.stack.empty(); p.stack.pop_back())
      log.Entry(p, p.stack.back().builtin ? "External Function Return" : "Function Return", p.stack.back().name);
  }
  if (fclose(out) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
