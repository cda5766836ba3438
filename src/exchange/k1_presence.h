#pragma once
// The one question at start-up: does a K1 answer at all?
#include "exchange/exchange_report.h"
#include "mpu/mpu_driver.h"
#include "platform/machine/machine.h"

namespace k1 {

enum class presence_outcome {
  answered,
  silent,  // nothing came within two seconds
  looped,  // only our own request came back
};

presence_outcome check_k1_presence(mpu_driver& mpu, machine& m);

// The message for an outcome; an empty text when the K1 answered.
k1_message presence_report(presence_outcome outcome);

}  // namespace k1
