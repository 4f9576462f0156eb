#include <benchmark/benchmark.h>

#include <string>

#include "tessel/markdown/markdown.h"

namespace {

// One section of a typical technical answer: prose with inline math and code, a list, a
// fenced block, a table, a formula block and an emoji.
constexpr const char* section = R"(## Step

The function $f(x) = x^2 + 2x + 1$ has its minimum where $f'(x) = 0$, so \(x = -1\). Use
`numpy.polyfit` for **real data**, and see [the docs](https://numpy.org/doc/) :rocket:.

- first, *normalise* the input
- then fit with ~~a loop~~ vectorised code
- [x] checked the result

```python
import numpy as np
coefficients = np.polyfit(xs, ys, deg=2)
print(coefficients)
```

| degree | error |
|:------|------:|
| 1 | 0.31 |
| 2 | 0.02 |

$$
\int_0^1 x^2 \, dx = \frac{1}{3}
$$

)";

// About 10 KB, the size of a long answer, which the transcript re-renders on every frame
// while it streams.
std::string answer() {
  std::string text;
  while (text.size() < 10 * 1024) text += section;
  return text;
}

void BM_ToHtml(benchmark::State& state) {
  const std::string markdown = answer();
  for (auto _ : state) benchmark::DoNotOptimize(tessel::markdown::toHtml(markdown));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markdown.size()));
}
BENCHMARK(BM_ToHtml)->Unit(benchmark::kMicrosecond);

// A line of thousands of dollar signs that close nothing: each could open a formula, and
// the search for its end runs to the end of the line.
void BM_ToHtmlUnclosedDollars(benchmark::State& state) {
  std::string markdown;
  while (markdown.size() < 10 * 1024) markdown += "$a ";
  for (auto _ : state) benchmark::DoNotOptimize(tessel::markdown::toHtml(markdown));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markdown.size()));
}
BENCHMARK(BM_ToHtmlUnclosedDollars)->Unit(benchmark::kMicrosecond);

void BM_ToPango(benchmark::State& state) {
  const std::string markdown = answer();
  for (auto _ : state) benchmark::DoNotOptimize(tessel::markdown::toPango(markdown));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markdown.size()));
}
BENCHMARK(BM_ToPango)->Unit(benchmark::kMicrosecond);

}  // namespace
