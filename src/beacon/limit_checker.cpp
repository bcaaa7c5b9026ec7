#include "beacon/limit_checker.h"

#include <algorithm>
#include <utility>

#include "beacon/channel_table.h"

namespace qib2 {

LimitChecker::LimitChecker(LimitsTable limits) : limits_(std::move(limits)) {
  // A table made by hand may name what is no value channel; the limits file never does.
  std::erase_if(limits_, [](const ChannelLimits& l) { return l.channel < kFirstValueChannel || l.channel > kChannelCount; });
  runs_.resize(limits_.size());
  decoders_.reserve(limits_.size());
  check_.channels.resize(limits_.size());
  for (std::size_t i = 0; i < limits_.size(); ++i) {
    decoders_.push_back(ChannelDecoderFor(limits_[i].channel));
    check_.channels[i].channel = limits_[i].channel;
  }
}

const BeaconCheck& LimitChecker::Check(const BeaconFrame& frame) {
  for (std::size_t i = 0; i < limits_.size(); ++i) {
    ChannelCheck& c = check_.channels[i];
    c.value = decoders_[i](frame);
    c.own = Evaluate(c.value, limits_[i]);
  }
  Persist(DecodeFcpuTime(frame));
  return check_;
}

const BeaconCheck& LimitChecker::Check(const BeaconRecord& record) {
  for (std::size_t i = 0; i < limits_.size(); ++i) {
    ChannelCheck& c = check_.channels[i];
    c.value = record.Value(limits_[i].channel);
    c.own = Evaluate(c.value, limits_[i]);
  }
  Persist(record.FcpuTime);
  return check_;
}

void LimitChecker::Persist(std::int32_t fcpu_time) {
  check_.fcpu_time = fcpu_time;
  check_.late = newest_ && fcpu_time < *newest_;
  if (!check_.late) newest_ = fcpu_time;
  for (std::size_t i = 0; i < limits_.size(); ++i) {
    ChannelCheck& c = check_.channels[i];
    Run& run = runs_[i];
    const LimitState state = c.own.state;
    if (!check_.late && state != LimitState::kNoData) {
      if (state == run.reported) {
        run.length = 0;
      } else {
        run.length = state == run.candidate && run.length > 0 ? run.length + 1 : 1;
        run.candidate = state;
        if (run.length >= limits_[i].persistence) {
          run.reported = state;
          run.length = 0;
        }
      }
    }
    c.reported = run.reported;
  }
}

}  // namespace qib2
