#pragma once
// What the adapter library hands across its boundary; everything else stays
// hidden.
#define KELVANE_API __attribute__((visibility("default")))
