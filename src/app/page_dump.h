#pragma once
// The whole virtual page as a PBM image (W x 8 by N pels). A set page bit
// is a lit dot and is written white (PBM 0).

#include <string>

#include "core/page_store.h"

namespace veldra::app {

bool write_page_pbm(core::PageStore& page, const std::string& path, std::string& error);

}  // namespace veldra::app
