#pragma once

// The SCL binding's errors as texts, for the binding suites.

#include <string>

#include "iec61850/scl/xml_binding.h"

namespace qor::scl {

// Runs Body and gives the message of the ESCLError it raises ("" when it raises none).
template <typename TBody>
std::string ErrorOf(TBody&& Body) {
  try {
    Body();
  } catch (const ESCLError& error) {
    return error.what();
  }
  return {};
}

}  // namespace qor::scl
