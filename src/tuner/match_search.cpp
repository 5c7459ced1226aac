// The probe choice of the match search, written as one straight search that
// pauses at every probe: the coroutines wait on Impl::Ask until record()
// brings the board's answer.
#include "tuner/match_search.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <coroutine>
#include <exception>
#include <map>
#include <utility>

#include "tuner/tune_value.h"

namespace {

constexpr int kStepMax = static_cast<int>(kTuneStepMax);
// The board reports 100 for a total mismatch and for a protected step;
// above this a reading tells nothing about where the match lies.
constexpr float kCappedSwr = 99.0f;

// The mismatch loss 1 / (1 - |gamma|^2) = (SWR + 1)^2 / 4 SWR: along the
// inner bank a parabola in the relay step. No measurement counts as a total
// mismatch.
double lossOf(float swr) {
  double s = (swr >= 1.0f && swr <= 100.0f) ? swr : 100.0;
  return (s + 1.0) * (s + 1.0) / (4.0 * s);
}
const double kCappedLoss = lossOf(kCappedSwr);

// Where the first line of each arrangement looks, on either bank: spread
// over the range so that a quarter of it lies between two of them.
constexpr int kInnerStarts[] = {24, 128, 400};
constexpr int kCoarseOuter[] = {18, 55, 6, 165, 2, 480};
// Probes one line may take, outer lines one search may take, and the last
// steps around the best.
constexpr int kLineEvals = 7;
constexpr int kOuterEvals = 18;
constexpr int kPolishProbes = 8;
// The last lines: their half width, and how far along the valley they go.
constexpr int kPolishDelta = 3;
constexpr int kValleySteps = 6;
// Lines placed by the prediction, at most, per arrangement, and the best
// of them that counts as found.
constexpr int kModelSteps = 4;
const double kModelMatched = lossOf(1.5f);
// A start from the memory or the present tune is worth a local search up to
// this SWR, and that search is kept when it ends at or below the second.
constexpr float kSeedWorth = 3.0f;
constexpr float kLocalGood = 1.5f;

// --- a task that can await another one and, at the bottom, a probe ---------

template <class T>
class Task {
 public:
  struct promise_type {
    T value{};
    std::coroutine_handle<> continuation = std::noop_coroutine();
    Task get_return_object() {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct Final {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        return h.promise().continuation;
      }
      void await_resume() noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    void return_value(T v) { value = std::move(v); }
    void unhandled_exception() { std::terminate(); }
  };

  Task() = default;
  explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (h_) h_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
    h_.promise().continuation = parent;
    return h_;
  }
  T await_resume() { return std::move(h_.promise().value); }

  void start() { h_.resume(); }
  bool done() const { return !h_ || h_.done(); }

 private:
  std::coroutine_handle<promise_type> h_;
};

// --- the minimum of a smooth function of one relay step ---------------------

struct Sample {
  int x;
  double v;
};

// v = vmin + a (x - vertex)^2.
struct Parabola {
  bool valid = false;
  double vertex = 0, vmin = 0, a = 0;
};

// The parabola through three samples, when it opens upwards and none of
// them is capped.
Parabola parabolaThrough(const Sample& p, const Sample& q, const Sample& r) {
  Parabola out;
  if (p.v >= kCappedLoss || q.v >= kCappedLoss || r.v >= kCappedLoss) return out;
  double x1 = p.x, x2 = q.x, x3 = r.x;
  double denom = (x1 - x2) * (x1 - x3) * (x2 - x3);
  if (denom == 0.0) return out;
  double a = (x3 * (q.v - p.v) + x2 * (p.v - r.v) + x1 * (r.v - q.v)) / denom;
  double b = (x3 * x3 * (p.v - q.v) + x2 * x2 * (r.v - p.v) + x1 * x1 * (q.v - r.v)) / denom;
  if (!(a > 0.0) || !std::isfinite(b)) return out;
  out.valid = true;
  out.a = a;
  out.vertex = -b / (2.0 * a);
  double c = p.v - a * x1 * x1 - b * x1;
  out.vmin = c - b * b / (4.0 * a);
  return out;
}

// Successive parabolas through the best sample and its neighbours, with
// bisection where a parabola cannot be trusted (capped readings, no
// curvature) and steps outward while the best is the outermost sample.
class LineMin {
 public:
  // `exact`: the minimum is not taken before both neighbours of the best
  // step are measured.
  LineMin(int lo, int hi, int maxEvals, bool exact = false)
      : lo_(lo), hi_(hi), maxEvals_(maxEvals), exact_(exact) {}

  bool has(int x) const {
    return std::any_of(s_.begin(), s_.end(), [x](const Sample& p) { return p.x == x; });
  }
  void add(int x, double v) {
    auto at = std::lower_bound(s_.begin(), s_.end(), x,
                               [](const Sample& p, int key) { return p.x < key; });
    s_.insert(at, Sample{x, v});
  }
  int evals() const { return static_cast<int>(s_.size()); }
  Sample best() const { return s_[bestIndex()]; }
  // a of v = vmin + a (x - x0)^2 from the latest parabola; 0 unknown.
  double curvature() const { return curvature_; }

  std::optional<int> propose() {
    if (s_.empty() || evals() >= maxEvals_) return std::nullopt;
    const size_t b = bestIndex();
    const int xb = s_[b].x;
    std::optional<double> vertex = parabolaVertex(b);
    int x;
    if (vertex) {
      x = static_cast<int>(std::lround(*vertex));
    } else if (b == 0) {
      x = xb - 2 * gapRight(b);
    } else if (b + 1 == s_.size()) {
      x = xb + 2 * gapLeft(b);
    } else {
      x = bisectWider(b);
    }
    x = std::clamp(x, lo_, hi_);
    if (has(x)) {
      // The parabola's vertex is measured already: the minimum is there,
      // unless no parabola could be trusted and a gap beside it is open.
      x = vertex ? (exact_ ? neighbourOpen(b) : xb) : bisectWider(b);
      if (has(x)) return std::nullopt;
    }
    return x;
  }

 private:
  size_t bestIndex() const {
    size_t b = 0;
    for (size_t i = 1; i < s_.size(); ++i)
      if (s_[i].v < s_[b].v) b = i;
    return b;
  }
  // The unmeasured step next to sample b on its wider side; b itself when
  // both are measured or outside the range.
  int neighbourOpen(size_t b) const {
    const int xb = s_[b].x;
    const bool leftOpen = xb > lo_ && !has(xb - 1);
    const bool rightOpen = xb < hi_ && !has(xb + 1);
    if (leftOpen && (!rightOpen || gapLeft(b) >= gapRight(b))) return xb - 1;
    if (rightOpen) return xb + 1;
    return xb;
  }
  int gapRight(size_t b) const { return b + 1 < s_.size() ? s_[b + 1].x - s_[b].x : 16; }
  int gapLeft(size_t b) const { return b > 0 ? s_[b].x - s_[b - 1].x : 16; }

  // The middle of the wider gap next to sample b (towards the range end
  // when b is the outermost sample); b itself when there is no gap left.
  int bisectWider(size_t b) const {
    const int xb = s_[b].x;
    const int left = b > 0 ? s_[b - 1].x : lo_;
    const int right = b + 1 < s_.size() ? s_[b + 1].x : hi_;
    if (xb - left >= right - xb) return xb - (xb - left + 1) / 2;
    return xb + (right - xb + 1) / 2;
  }

  // The vertex of the parabola through three neighbouring samples around
  // b, kept within twice their span; nothing without a trustworthy one.
  std::optional<double> parabolaVertex(size_t b) {
    Parabola p = fitAround(b);
    curvature_ = p.valid ? p.a : 0.0;
    if (!p.valid) return std::nullopt;
    size_t first = b == 0 ? 0 : (b + 1 == s_.size() ? b - 2 : b - 1);
    double span = s_[first + 2].x - s_[first].x;
    return std::clamp(p.vertex, s_[first].x - 2.0 * span, s_[first + 2].x + 2.0 * span);
  }

 public:
  Parabola fit() const { return s_.size() < 3 ? Parabola{} : fitAround(bestIndex()); }

 private:
  Parabola fitAround(size_t b) const {
    if (s_.size() < 3) return {};
    size_t first = b == 0 ? 0 : (b + 1 == s_.size() ? b - 2 : b - 1);
    return parabolaThrough(s_[first], s_[first + 1], s_[first + 2]);
  }

  int lo_, hi_, maxEvals_;
  bool exact_;
  std::vector<Sample> s_;
  double curvature_ = 0.0;
};

struct LineResult {
  int x = 0;     // best inner step
  double v = 0;  // its loss
  double curv = 0;
  Parabola fit;  // the loss along the line near its minimum
};

// Where an arrangement matches, from the parabolas of two of its lines.
//
// In units of 50 ohm (or of 1/50 S), with gb the conductance the inner bank
// sees beside it (CL: of the coil and the load; LC, dually, the resistance
// of the capacitor and the load): vmin = (1 + gb)^2 / 4 gb and
// a = k^2 / 4 gb, k the inner bank's susceptance (reactance) per step.
// vmin gives gb up to its inverse and a the ratio of gb to k^2, so the two
// lines together fix k and gb; the vertex gives the rest of what the inner
// bank sees. Its inverse moves by the outer bank's step per outer step,
// which the two lines give too. The match is where that inverse has the
// real part 1/gb leaves: re + j(s) with s = sqrt(re (1 - re)); without a
// match (re >= 1), the nearest point, s = 0.
struct Prediction {
  bool valid = false;
  double outer = 0, inner = 0;
};

Prediction predictMatch(double o1, const Parabola& p1, double o2, const Parabola& p2) {
  Prediction out;
  if (!p1.valid || !p2.valid || o1 == o2) return out;
  auto smallRoot = [](double vmin) {
    double t = 2.0 * std::max(vmin, 1.0) - 1.0;
    return t - std::sqrt(t * t - 1.0);  // of u + 1/u = 4 vmin - 2, <= 1
  };
  const double r1 = smallRoot(p1.vmin), r2 = smallRoot(p2.vmin);
  // u = 1 / gb is r or 1 / r on each line; u / a is the same on both.
  double bestGap = 1e300, u1 = 1, u2 = 1;
  for (double c1 : {r1, 1.0 / r1})
    for (double c2 : {r2, 1.0 / r2}) {
      double gap = std::abs(std::log((c1 / p1.a) / (c2 / p2.a)));
      if (gap < bestGap) {
        bestGap = gap;
        u1 = c1;
        u2 = c2;
      }
    }
  // k^2 = 4 gb a = 4 a / u on each line; their geometric mean.
  const double kIn = std::sqrt(4.0 / std::sqrt((u1 / p1.a) * (u2 / p2.a)));
  using C = std::complex<double>;
  const C q1 = 1.0 / C(1.0 / u1, -kIn * p1.vertex);
  const C q2 = 1.0 / C(1.0 / u2, -kIn * p2.vertex);
  const double kOut = (q2.imag() - q1.imag()) / (o2 - o1);
  if (!(kOut > 0.0) || !std::isfinite(kOut)) return out;
  const double re = 0.5 * (q1.real() + q2.real());
  const double im0 = q1.imag() - kOut * o1;
  if (!(re > 0.0)) return out;
  const double s = re < 1.0 ? std::sqrt(re * (1.0 - re)) : 0.0;
  out.outer = (s - im0) / kOut;
  out.inner = re < 1.0 ? std::sqrt((1.0 - re) / re) / kIn : 0.0;
  out.valid = std::isfinite(out.outer) && std::isfinite(out.inner);
  return out;
}

bool isLC(uint8_t mode) { return mode == kTuneModeLC; }

// The inner bank is the one the loss is a parabola of: the capacitor of CL,
// the inductor of LC.
MatchProbe probeAt(uint8_t mode, int outer, int inner) {
  return isLC(mode) ? MatchProbe{mode, inner, outer} : MatchProbe{mode, outer, inner};
}
int outerOf(const MatchProbe& p) { return isLC(p.mode) ? p.c : p.l; }
int innerOf(const MatchProbe& p) { return isLC(p.mode) ? p.l : p.c; }

int keyOf(const MatchProbe& p) { return (p.mode << 20) | (p.l << 10) | p.c; }

// Three steps of a line: x and `delta` either side, within the range.
std::vector<int> around(int x, int delta) {
  std::vector<int> starts;
  for (int i = -1; i <= 1; ++i) {
    int c = std::clamp(x + i * delta, 0, kStepMax);
    if (std::find(starts.begin(), starts.end(), c) == starts.end()) starts.push_back(c);
  }
  return starts;
}

// The search over the outer bank of one arrangement: each outer step is
// valued by the best of its line.
struct OuterSearch {
  OuterSearch(uint8_t m, int lo, int hi) : mode(m), min(lo, hi, kOuterEvals, true) {}
  uint8_t mode;
  LineMin min;
  std::map<int, LineResult> lines;

  double bestLoss() const { return lines.empty() ? 1e9 : min.best().v; }

  // Where the line of a new outer step starts: around the valley the known
  // lines show there, as wide as their parabolas.
  std::vector<int> innerStarts(int outer) const {
    if (lines.empty()) return {std::begin(kInnerStarts), std::end(kInnerStarts)};
    auto above = lines.lower_bound(outer);
    const LineResult& near = above == lines.end()     ? std::prev(above)->second
                             : above == lines.begin() ? above->second
                             : (above->first - outer < outer - std::prev(above)->first)
                                 ? above->second
                                 : std::prev(above)->second;
    double centre = near.x;
    if (above != lines.end() && above != lines.begin()) {
      auto below = std::prev(above);
      double t = static_cast<double>(outer - below->first) / (above->first - below->first);
      centre = below->second.x + t * (above->second.x - below->second.x);
    }
    int delta = near.curv > 0.0 ? static_cast<int>(std::lround(std::sqrt(0.5 / near.curv)))
                                : std::max(4, near.x / 3);
    delta = std::clamp(delta, 1, 64);
    return around(std::clamp(static_cast<int>(std::lround(centre)), 0, kStepMax), delta);
  }
};

}  // namespace

struct MatchPlanner::Impl {
  std::map<int, float> measured;
  std::optional<MatchProbe> request;
  std::coroutine_handle<> waiting;
  float answer = 0.0f;
  MatchProbe bestProbe;
  double bestLoss = 1e9;
  float bestSwr = 0.0f;
  int probes = 0;
  std::vector<MatchSeed> seeds;
  bool localOnly = false;
  Task<int> root;

  void note(const MatchProbe& p, float swr) {
    measured[keyOf(p)] = swr;
    double v = lossOf(swr);
    if (swr > 0.0f && v < bestLoss) {
      bestLoss = v;
      bestProbe = p;
      bestSwr = swr;
    }
  }

  // Waits for the board's answer to one probe.
  struct Ask {
    Impl* self;
    MatchProbe probe;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept {
      self->waiting = h;
      self->request = probe;
    }
    float await_resume() const noexcept { return self->answer; }
  };

  Task<double> loss(MatchProbe p) {
    auto it = measured.find(keyOf(p));
    float swr = it != measured.end() ? it->second : co_await Ask{this, p};
    co_return lossOf(swr);
  }

  Task<LineResult> line(uint8_t mode, int outer, std::vector<int> starts, bool exact = false) {
    LineMin m(0, kStepMax, kLineEvals, exact);
    bool seen = false;  // a reading below the cap: the line shows a way
    for (int x : starts) {
      if (m.has(x)) continue;
      double v = co_await loss(probeAt(mode, outer, x));
      m.add(x, v);
      seen = seen || v < kCappedLoss;
    }
    // Where the valley of the neighbouring lines is not, it may have moved
    // far: the line is looked at whole before it is given up.
    for (int x : kInnerStarts) {
      if (seen || m.has(x)) continue;
      double v = co_await loss(probeAt(mode, outer, x));
      m.add(x, v);
      seen = v < kCappedLoss;
    }
    while (seen && m.evals() < kLineEvals) {
      std::optional<int> x = m.propose();
      if (!x) break;
      m.add(*x, co_await loss(probeAt(mode, outer, *x)));
    }
    co_return LineResult{m.best().x, m.best().v, m.curvature(), m.fit()};
  }

  // Values the given outer steps, then (when `refine`) lets the outer
  // search choose more until its minimum stands.
  Task<int> advance(OuterSearch& s, std::vector<int> outers, bool refine) {
    size_t next = 0;
    while (true) {
      std::optional<int> o;
      if (next < outers.size())
        o = outers[next++];
      else if (refine)
        o = s.min.propose();
      if (!o) break;
      if (s.min.has(*o)) continue;
      LineResult r = co_await line(s.mode, *o, s.innerStarts(*o));
      s.lines[*o] = r;
      s.min.add(*o, r.v);
    }
    co_return 0;
  }

  // The neighbourhood of a tune: its line, then the outer steps around it.
  Task<int> local(MatchProbe p) {
    const int o = outerOf(p), x = innerOf(p);
    const int width = std::max(6, o / 2);
    OuterSearch s(p.mode, std::max(0, o - width), std::min(kStepMax, o + width));
    LineResult r = co_await line(p.mode, o, around(x, std::max(2, x / 8)));
    s.lines[o] = r;
    s.min.add(o, r.v);
    co_await advance(s, std::vector<int>(), true);
    co_return 0;
  }

  // The last steps: the best tune's line to the single step, then along
  // the valley one outer step at a time, each with its own line (both
  // values move), while that improves; then single steps around the best,
  // diagonals included.
  Task<int> polish() {
    if (bestLoss >= kCappedLoss) co_return 0;
    MatchProbe b = bestProbe;
    co_await line(b.mode, outerOf(b), around(innerOf(b), kPolishDelta), true);
    for (int dir = -1; dir <= 1; dir += 2) {
      int drift = 0;
      for (int step = 0; step < kValleySteps; ++step) {
        const MatchProbe from = bestProbe;
        const double before = bestLoss;
        const int o = outerOf(from) + dir;
        if (o < 0 || o > kStepMax) break;
        co_await line(from.mode, o, around(innerOf(from) + drift, kPolishDelta), true);
        if (!(bestLoss < before)) break;
        drift = innerOf(bestProbe) - innerOf(from);
      }
    }
    static constexpr int kDirs[8][2] = {{1, 0},  {-1, 0}, {0, 1}, {0, -1},
                                        {1, -1}, {-1, 1}, {1, 1}, {-1, -1}};
    int spent = 0;
    bool improved = true;
    while (improved && spent < kPolishProbes) {
      improved = false;
      const MatchProbe centre = bestProbe;
      for (const auto& d : kDirs) {
        MatchProbe p{centre.mode, centre.l + d[0], centre.c + d[1]};
        if (p.l < 0 || p.l > kStepMax || p.c < 0 || p.c > kStepMax) continue;
        if (!measured.count(keyOf(p))) ++spent;
        co_await loss(p);
        if (!(bestProbe == centre)) {
          improved = true;
          break;
        }
        if (spent >= kPolishProbes) break;
      }
    }
    co_return 0;
  }

  // Lines at the coarse outer steps until two of them show a parabola,
  // then lines where those predict the match, until the prediction stands.
  Task<int> arrangement(uint8_t mode) {
    OuterSearch s(mode, 0, kStepMax);
    auto fitted = [&s] {
      std::vector<int> out;
      for (const auto& [o, r] : s.lines)
        if (r.fit.valid) out.push_back(o);
      return out;
    };
    for (int o : kCoarseOuter) {
      if (fitted().size() >= 2) break;
      co_await advance(s, std::vector<int>(1, o), false);
    }
    bool predicted = false;
    for (int step = 0; step < kModelSteps; ++step) {
      std::vector<int> f = fitted();
      if (f.size() < 2) break;
      // The best line and the fitted one nearest to it.
      int o1 = f[0];
      for (int o : f)
        if (s.lines[o].v < s.lines[o1].v) o1 = o;
      int o2 = o1 == f[0] ? f[1] : f[0];
      for (int o : f)
        if (o != o1 && std::abs(o - o1) < std::abs(o2 - o1)) o2 = o;
      Prediction pr = predictMatch(o1, s.lines[o1].fit, o2, s.lines[o2].fit);
      if (!pr.valid) break;
      predicted = true;
      const int o = std::clamp(static_cast<int>(std::lround(pr.outer)), 0, kStepMax);
      if (s.min.has(o)) break;
      const int x = std::clamp(static_cast<int>(std::lround(pr.inner)), 0, kStepMax);
      const double a = s.lines[o1].fit.a;
      const int delta = std::clamp(static_cast<int>(std::lround(std::sqrt(0.5 / a))), 1, 64);
      LineResult r = co_await line(mode, o, around(x, delta));
      s.lines[o] = r;
      s.min.add(o, r.v);
    }
    // Without a prediction, or where the predicted lines do not match (the
    // readings far from a match are coarse), the outer search walks to the
    // minimum on its own.
    if (!predicted || s.bestLoss() > kModelMatched) co_await advance(s, std::vector<int>(), true);
    co_return 0;
  }

  Task<int> run() {
    const MatchSeed* start = nullptr;
    for (const MatchSeed& s : seeds) {
      if (s.swr <= 0.0f) co_await loss(s.probe);  // measured through note()
    }
    float startSwr = 0.0f;
    for (const MatchSeed& s : seeds) {
      auto it = measured.find(keyOf(s.probe));
      if (it == measured.end() || !(it->second > 0.0f)) continue;
      if (start == nullptr || it->second < startSwr) {
        start = &s;
        startSwr = it->second;
      }
    }
    if (localOnly) {
      if (start != nullptr) {
        co_await local(start->probe);
        co_await polish();
      }
      co_return 0;
    }
    if (start != nullptr && startSwr <= kSeedWorth) {
      co_await local(start->probe);
      if (bestSwr > 0.0f && bestSwr <= kLocalGood) {
        co_await polish();
        co_return 0;
      }
    }
    co_await arrangement(kTuneModeLC);
    co_await arrangement(kTuneModeCL);
    co_await polish();
    co_return 0;
  }
};

MatchPlanner::MatchPlanner() : impl_(std::make_unique<Impl>()) {}
MatchPlanner::~MatchPlanner() = default;

void MatchPlanner::begin(const std::vector<MatchSeed>& seeds, bool localOnly) {
  impl_ = std::make_unique<Impl>();
  Impl& s = *impl_;
  s.seeds = seeds;
  s.localOnly = localOnly;
  for (const MatchSeed& seed : seeds)
    if (seed.swr > 0.0f) s.note(seed.probe, seed.swr);
  s.root = s.run();
  s.root.start();
}

std::optional<MatchProbe> MatchPlanner::next() const {
  if (impl_->root.done()) return std::nullopt;
  return impl_->request;
}

void MatchPlanner::record(float swr) {
  Impl& s = *impl_;
  if (s.root.done() || !s.request || !s.waiting) return;
  s.note(*s.request, swr);
  ++s.probes;
  s.answer = swr;
  s.request.reset();
  std::coroutine_handle<> h = std::exchange(s.waiting, {});
  h.resume();
}

MatchProbe MatchPlanner::best() const { return impl_->bestProbe; }
float MatchPlanner::bestSwr() const { return impl_->bestSwr; }
int MatchPlanner::probes() const { return impl_->probes; }
