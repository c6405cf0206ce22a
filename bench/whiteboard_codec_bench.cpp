// Cost of a whiteboard frame (name lookup, creation by name, the 12 bytes of
// framing) against a bare SerializeToString/ParseFromString of the same stroke.
#include <benchmark/benchmark.h>

#include <string>

#include "protocodec/ProtoCodec.h"
#include "rpc_interface.pb.h"

namespace {

// The one message all four benchmarks use, so that each codec figure and its bare counterpart
// handle the same content and differ only in the work around it.
TavlaDrawReq Stroke() {
  TavlaDrawReq req;
  ReqHeader* head = req.mutable_head();
  head->set_authkey("0123456789abcdef0123456789abcdef");
  head->set_userid("t-user-1");
  head->set_reqid(1234);
  head->set_roomid(1234567890123LL);
  head->set_timestamp(1700000000123LL);
  DrawData* data = req.mutable_data();
  data->set_drawid("1234567890123-0-1-17-t-user-1-1700000000");
  data->set_docid(0);
  data->set_pageindex("1");
  // Sixty floats rising from -1.0 in steps of 1/30; the last, i = 59, is about 0.967, so the
  // values stay below 1.
  for (int i = 0; i < 60; ++i) data->add_coordinates(-1.0f + i / 30.0f);
  data->set_color(-16776961);
  data->set_shapetype(1);
  data->set_isfinal(false);
  data->set_linesize(3);
  data->set_drawareawidth(800);
  data->set_drawareaheight(600);
  data->set_drawseq(4);
  return req;
}

void BM_CodecEncode(benchmark::State& state) {
  const TavlaDrawReq req = Stroke();
  for (auto _ : state) {
    // Built anew in each pass, so its construction and destruction are timed too, as those of the
    // string are in BM_BareSerialize.
    tavla::ProtoCodec codec;
    codec.encode(req, 0);
    benchmark::DoNotOptimize(codec.frameData);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareSerialize(benchmark::State& state) {
  const TavlaDrawReq req = Stroke();
  for (auto _ : state) {
    std::string out;
    req.SerializeToString(&out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CodecDecode(benchmark::State& state) {
  tavla::ProtoCodec out;
  // Encoded once, ahead of the timed loop. This codec must outlive the loop, since each pass
  // decodes from its frameData.
  out.encode(Stroke(), 0);
  for (auto _ : state) {
    tavla::ProtoCodec codec;
    benchmark::DoNotOptimize(codec.decode(out.frameData, out.frameLength));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareParse(benchmark::State& state) {
  // Serialized ahead of the loop, so only the message's construction, parsing and destruction are
  // timed.
  const std::string bytes = Stroke().SerializeAsString();
  for (auto _ : state) {
    TavlaDrawReq req;
    benchmark::DoNotOptimize(req.ParseFromString(bytes));
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CodecEncode);
BENCHMARK(BM_BareSerialize);
BENCHMARK(BM_CodecDecode);
BENCHMARK(BM_BareParse);

}  // namespace

BENCHMARK_MAIN();
