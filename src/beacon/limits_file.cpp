#include "beacon/limits_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "beacon/channel_table.h"

namespace qib2 {
namespace {

constexpr std::string_view kLineForm = "a line is CHANNEL RED_LOW YELLOW_LOW YELLOW_HIGH RED_HIGH [PERSISTENCE]";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> Fields(std::string_view line) {
  line = line.substr(0, line.find('#'));
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

template <typename Number>
std::optional<Number> Whole(std::string_view text) {
  Number n{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// from_chars reads the C locale's form and nothing else; "inf" and "nan" are no thresholds.
std::optional<double> Number(std::string_view text) {
  double x = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), x);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(x)) return std::nullopt;
  return x;
}

// A field as the message quotes it: a long one cut, so that a file of another kind gives a short line.
std::string Quoted(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::string quoted(1, '"');
  quoted.append(text.substr(0, kLongest));
  if (text.size() > kLongest) quoted.append("...");
  quoted.push_back('"');
  return quoted;
}

// The channel of the line, or why not.
std::string ReadLine(const std::vector<std::string_view>& fields, ChannelLimits& limits) {
  if (fields.size() < 5) return "too few fields: " + std::string(kLineForm);
  if (fields.size() > 6) return "too many fields: " + std::string(kLineForm);
  const std::optional<int> channel = Whole<int>(fields[0]);
  if (!channel) return Quoted(fields[0]) + " is not a channel number";
  if (*channel < kFirstValueChannel || *channel > kChannelCount) {
    return "channel " + std::to_string(*channel) + " has no limits: channels " + std::to_string(kFirstValueChannel) + " to " +
           std::to_string(kChannelCount) + " carry values";
  }
  limits.channel = *channel;
  const std::array<std::optional<double>*, 4> thresholds = {&limits.red_low, &limits.yellow_low, &limits.yellow_high,
                                                            &limits.red_high};
  for (std::size_t i = 0; i < thresholds.size(); ++i) {
    const std::string_view field = fields[i + 1];
    if (field == "-") continue;
    *thresholds[i] = Number(field);
    if (!*thresholds[i]) return Quoted(field) + " is not a number (a threshold is a number such as 3.135, or -)";
  }
  std::optional<double> below;
  for (const std::optional<double>* threshold : thresholds) {
    if (!*threshold) continue;
    if (below && !(*below < **threshold)) {
      return "thresholds out of order: red low < yellow low < yellow high < red high, each that is given";
    }
    below = *threshold;
  }
  if (fields.size() == 6) {
    const std::optional<long long> persistence = Whole<long long>(fields[5]);
    if (!persistence || *persistence < 1 || *persistence > 1'000'000) {
      return "persistence " + Quoted(fields[5]) + " is not a whole number of beacons from 1 to 1000000";
    }
    limits.persistence = static_cast<int>(*persistence);
  }
  return {};
}

}  // namespace

LimitsParse ParseLimits(std::string_view text) {
  LimitsParse parse;
  std::map<int, int> line_of_channel;
  int line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.empty()) continue;
    ChannelLimits limits;
    std::string error = ReadLine(fields, limits);
    if (error.empty()) {
      const auto [first, added] = line_of_channel.emplace(limits.channel, line_number);
      if (!added)
        error = "channel " + std::to_string(limits.channel) + " again: it has limits on line " + std::to_string(first->second);
    }
    if (!error.empty()) return {{}, line_number, std::move(error)};
    parse.limits.push_back(limits);
  }
  std::sort(parse.limits.begin(), parse.limits.end(),
            [](const ChannelLimits& a, const ChannelLimits& b) { return a.channel < b.channel; });
  return parse;
}

}  // namespace qib2
