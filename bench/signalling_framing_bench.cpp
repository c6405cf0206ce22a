// Cost of the three nested length prefixes of a class-business frame against
// a bare SerializeToString/ParseFromString of the innermost (business)
// message: the levels encoded one by one, and the one-pass helpers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "Quvprotobuf/BusinessFrame.h"
#include "Quvprotobuf/MessageFraming.h"
#include "base/MsgData.pb.h"
#include "base/MsgLite.pb.h"
#include "login/GetUserState.pb.h"

namespace {

// Builds one fixed business message of eight 14-character names and measures how fast it can be
// wrapped in, and taken out of, a wrapper inside an envelope. The same work is done with a length
// prefix at each level, without prefixes, and through the one-pass helpers, while further runs
// handle only the envelope or only the business message. Inputs that do not change are prepared
// before each timed loop. The reporter collects frames per second by benchmark name and divides
// the framed variants by the innermost message alone.
GetUserStateInner Business() {
  GetUserStateInner b;
  for (int i = 0; i < 8; ++i) b.add_members("member-" + std::to_string(1000000 + i));
  return b;
}

// Works from the inside out, because each level holds the next one as finished bytes: business
// goes into the wrapper's data, and the wrapper into the envelope's protodata. Both get their own
// length prefix here; the third, around the envelope, is left to the caller.
MsgLiteInner Envelope(const GetUserStateInner& business) {
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(1);
  wrapper.set_data(vantor::proto::EncodeDelimited(business));
  wrapper.set_userclassid(123456789);
  wrapper.set_mainclassid(987654321);
  wrapper.set_productcode(3);
  MsgLiteInner envelope;
  envelope.set_prototype(24);
  envelope.set_protoclientno(42);
  envelope.set_protorouter("987654321");
  envelope.set_traceid("6B29FC40-CA47-1067-B31D-00DD010662DA");
  envelope.set_protodata(vantor::proto::EncodeDelimited(wrapper));
  return envelope;
}

void BM_NestedEncode(benchmark::State& state) {
  const GetUserStateInner business = Business();
  for (auto _ : state) {
    // Wrapper and envelope are built anew each time, so their construction and field setting count
    // towards the encode time; only the business message is ready beforehand.
    comm::MsgDataInner wrapper;
    wrapper.set_msgtype(1);
    wrapper.set_data(vantor::proto::EncodeDelimited(business));
    wrapper.set_userclassid(123456789);
    wrapper.set_mainclassid(987654321);
    wrapper.set_productcode(3);
    MsgLiteInner envelope;
    envelope.set_prototype(24);
    envelope.set_protoclientno(42);
    envelope.set_protorouter("987654321");
    envelope.set_traceid("6B29FC40-CA47-1067-B31D-00DD010662DA");
    envelope.set_protodata(vantor::proto::EncodeDelimited(wrapper));
    // Adds the outermost of the three prefixes and keeps the result alive, so the encoding cannot
    // be optimized away.
    benchmark::DoNotOptimize(vantor::proto::EncodeDelimited(envelope));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_NestedDecode(benchmark::State& state) {
  const std::string frame = vantor::proto::EncodeDelimited(Envelope(Business()));
  for (auto _ : state) {
    MsgLiteInner envelope;
    comm::MsgDataInner wrapper;
    GetUserStateInner business;
    // The order matters, since each level is decoded from bytes the one before it has just filled
    // in. The && stops at the first level that fails.
    bool ok = vantor::proto::DecodeDelimited(frame, &envelope) == vantor::proto::DecodeStatus::kOk &&
              vantor::proto::DecodeDelimited(envelope.protodata(), &wrapper) == vantor::proto::DecodeStatus::kOk &&
              vantor::proto::DecodeDelimited(wrapper.data(), &business) == vantor::proto::DecodeStatus::kOk;
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareSerialize(benchmark::State& state) {
  // The inner levels are already bytes inside protodata, so the loop serializes the envelope's own
  // fields and copies the rest as one block.
  const MsgLiteInner envelope = Envelope(Business());
  for (auto _ : state) {
    std::string out;
    envelope.SerializeToString(&out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareParse(benchmark::State& state) {
  const std::string bytes = Envelope(Business()).SerializeAsString();
  for (auto _ : state) {
    MsgLiteInner envelope;
    // Only the envelope is parsed; protodata stays an opaque byte string, so neither the wrapper
    // nor the business message is read.
    benchmark::DoNotOptimize(envelope.ParseFromString(bytes));
  }
  state.SetItemsProcessed(state.iterations());
}

// The same three levels without length prefixes: the helpers' own cost is
// BM_NestedEncode / BM_BareNestedEncode.
void BM_BareNestedEncode(benchmark::State& state) {
  const GetUserStateInner business = Business();
  for (auto _ : state) {
    comm::MsgDataInner wrapper;
    wrapper.set_msgtype(1);
    // Serializes straight into the wrapper's field, with no temporary string in between. It must
    // come before the wrapper itself is serialized below.
    business.SerializeToString(wrapper.mutable_data());
    MsgLiteInner envelope;
    envelope.set_prototype(24);
    envelope.set_protoclientno(42);
    wrapper.SerializeToString(envelope.mutable_protodata());
    std::string out;
    envelope.SerializeToString(&out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareNestedDecode(benchmark::State& state) {
  const GetUserStateInner business_in = Business();
  comm::MsgDataInner wrapper_in;
  wrapper_in.set_msgtype(1);
  business_in.SerializeToString(wrapper_in.mutable_data());
  MsgLiteInner envelope_in = Envelope(business_in);
  // Envelope() has put length-prefixed bytes here. SerializeToString replaces them with the bare
  // wrapper, since ParseFromString in the loop would not expect a prefix.
  wrapper_in.SerializeToString(envelope_in.mutable_protodata());
  const std::string bytes = envelope_in.SerializeAsString();
  for (auto _ : state) {
    MsgLiteInner envelope;
    comm::MsgDataInner wrapper;
    GetUserStateInner business;
    bool ok = envelope.ParseFromString(bytes) && wrapper.ParseFromString(envelope.protodata()) &&
              business.ParseFromString(wrapper.data());
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations());
}

// The one-pass helpers: sizes first, then every level written once.
void BM_FrameHelperEncode(benchmark::State& state) {
  const GetUserStateInner business = Business();
  // The heads as a caller holds them: built once, read by every encode.
  comm::MsgDataInner wrapper;
  wrapper.set_msgtype(1);
  wrapper.set_userclassid(123456789);
  wrapper.set_mainclassid(987654321);
  wrapper.set_productcode(3);
  MsgLiteInner envelope;
  envelope.set_prototype(24);
  envelope.set_protoclientno(42);
  envelope.set_protorouter("987654321");
  envelope.set_traceid("6B29FC40-CA47-1067-B31D-00DD010662DA");
  for (auto _ : state) {
    // The heads go in without data or protodata set; the business message is passed beside them
    // and not encoded in advance.
    benchmark::DoNotOptimize(vantor::proto::EncodeBusinessFrame(envelope, wrapper, business));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FrameHelperDecode(benchmark::State& state) {
  // The frame comes from the same level-by-level encoding as in BM_NestedDecode, so both decoders
  // work on identical bytes.
  const std::string frame = vantor::proto::EncodeDelimited(Envelope(Business()));
  for (auto _ : state) {
    MsgLiteInner envelope;
    comm::MsgDataInner wrapper;
    GetUserStateInner business;
    benchmark::DoNotOptimize(
        vantor::proto::DecodeBusinessFrame(frame.data(), frame.size(), &envelope, &wrapper, &business));
  }
  state.SetItemsProcessed(state.iterations());
}

// The innermost message alone: the baseline of both helpers.
void BM_InnermostSerialize(benchmark::State& state) {
  const GetUserStateInner business = Business();
  for (auto _ : state) {
    std::string out;
    business.SerializeToString(&out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_InnermostParse(benchmark::State& state) {
  const std::string bytes = Business().SerializeAsString();
  for (auto _ : state) {
    // A new message for every parse, so each one pays for creating its member strings and cannot
    // reuse those of the last round.
    GetUserStateInner business;
    benchmark::DoNotOptimize(business.ParseFromString(bytes));
  }
  state.SetItemsProcessed(state.iterations());
}

// These are registered without arguments or UseRealTime, so each reported name is just the
// function's name, which is what the pairs in PrintRatios rely on.
BENCHMARK(BM_FrameHelperEncode);
BENCHMARK(BM_FrameHelperDecode);
BENCHMARK(BM_InnermostSerialize);
BENCHMARK(BM_InnermostParse);
BENCHMARK(BM_NestedEncode);
BENCHMARK(BM_BareNestedEncode);
BENCHMARK(BM_BareSerialize);
BENCHMARK(BM_NestedDecode);
BENCHMARK(BM_BareNestedDecode);
BENCHMARK(BM_BareParse);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the median stands for its benchmark: it comes after
    // the single runs and overwrites them.
    for (const auto& run : runs) {
      // Mean, stddev and the like are skipped, as they would otherwise overwrite the rate stored
      // under the same name.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const auto it = run.counters.find("items_per_second");
      // run_name lacks the suffix that benchmark_name adds for aggregates, so the median lands on
      // the key of its single runs and not on one ending in _median.
      if (it != run.counters.end()) rates_[run.run_name.str()] = it->second.value;
    }
  }
  void PrintRatios() {
    const char* pairs[][2] = {{"BM_FrameHelperEncode", "BM_InnermostSerialize"},
                              {"BM_FrameHelperDecode", "BM_InnermostParse"},
                              {"BM_NestedEncode", "BM_InnermostSerialize"},
                              {"BM_NestedDecode", "BM_InnermostParse"}};
    std::printf("\nframes per second against the innermost message alone:\n");
    for (const auto& p : pairs) {
      // Looking a name up with [] adds a missing one with rate 0, which is why this method is not
      // const. A missing baseline skips its line. 500,000 frames/s against 1,000,000 prints 0.50
      // x, meaning a frame takes twice as long as the innermost message alone.
      if (rates_[p[1]] > 0) std::printf("  %-24s / %-22s %.2f x\n", p[0], p[1], rates_[p[0]] / rates_[p[1]]);
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
