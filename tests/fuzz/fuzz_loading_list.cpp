// The loader bar's loading list (csv/demo.csv): "path;bytes;" lines summed.
#include "FuzzTarget.h"
#include "loader/LoaderBar.h"

NOCTURN_FUZZ_TARGET(loading_list) {
  const volatile int32_t total = LoaderBar::SumLoadingList(FuzzText(data, size));
  (void)total;
  return 0;
}
