#pragma once
// Runs a body over the parts of a range of indices on every core and waits for all of them: for
// work whose parts write only their own results and read only what nothing changes meanwhile.

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace qib2 {

// body(from, to) for consecutive parts of [begin, end), at most one per core and none shorter
// than `min_part` (but one when the range is shorter): a thread costs more than it saves on a
// short part. The calling thread takes the first part; returns when every part is done.
template <typename Body>
void ParallelFor(std::size_t begin, std::size_t end, std::size_t min_part, const Body& body) {
  if (begin >= end) return;
  const std::size_t length = end - begin;
  const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
  const std::size_t parts = std::clamp<std::size_t>(length / std::max<std::size_t>(1, min_part), 1, cores);
  const std::size_t step = (length + parts - 1) / parts;
  std::vector<std::jthread> helpers;
  for (std::size_t from = begin + step; from < end; from += step) {
    helpers.emplace_back([&body, from, to = std::min(end, from + step)] { body(from, to); });
  }
  body(begin, std::min(end, begin + step));
}

}  // namespace qib2
