// DecryptStr on a body of the largest size the shipped data may hold and on a typical one, beside
// OpenSSL's DES-ECB deciphering the same bytes.
#include <benchmark/benchmark.h>
#include <openssl/des.h>

#include <random>
#include <string>

#include "cipher/Unit_DESCrypt.h"
#include "quorvia_config.h"

namespace {

std::string Body(std::size_t bytes) {
  std::mt19937 rng(static_cast<unsigned>(bytes));
  std::string plain;
  for (std::size_t i = 0; i < bytes; ++i) plain += static_cast<char>(0xA1 + rng() % 90);
  return EncryptStr(plain, quorvia::config::kContentKey);
}

void BM_DecryptStr(benchmark::State& state) {
  const std::string hex = Body(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(DecryptStr(hex, quorvia::config::kContentKey));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecryptStr)->Arg(13168)->Arg(192)->Unit(benchmark::kMicrosecond);

void BM_OpenSslDesEcb(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::string bytes(n, '\x5A');
  std::string out(n, '\0');
  DesBlock folded = FoldKey(quorvia::config::kContentKey);
  DES_cblock key;
  std::copy(folded.begin(), folded.end(), key);
  for (auto _ : state) {
    // Key schedule on every call, as DecryptStr does.
    DES_key_schedule schedule;
    DES_set_key_unchecked(&key, &schedule);
    for (std::size_t b = 0; b < n; b += 8)
      DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(bytes.data() + b),
                      reinterpret_cast<DES_cblock*>(out.data() + b), &schedule, DES_DECRYPT);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenSslDesEcb)->Arg(13168)->Arg(192)->Unit(benchmark::kMicrosecond);

}  // namespace
