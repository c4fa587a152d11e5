#pragma once
// The text pool of a request builder: the XML document keeps pointers to the texts it is
// given, so a builder allocates each such text here, builds and prints the document and frees
// the pool afterwards. The pool lives on the builder's stack and belongs to its thread.
#include <array>
#include <cstddef>
#include <memory>

constexpr size_t kTempStrCount = 64;

// A pool starts with every entry empty; whatever it still holds is freed when it goes out of
// scope.
using TTempStrPool = std::array<std::unique_ptr<char[]>, kTempStrCount>;

// Allocates size zeroed bytes into the first empty entry of the pool and returns them; nullptr
// when all entries are in use, the size is not positive or the allocation fails.
char* Alloc_TempStr(TTempStrPool& pool, int size);

// Frees every text of the pool; its entries are empty again.
void Free_TempStr(TTempStrPool& pool);
