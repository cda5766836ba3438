#pragma once
// Finding the interface, as every run that talks to the K1 does first.
#include "mpu/mpu_driver.h"

namespace k1 {

// Looks for the MPU-401 on port 0x330 with lines 2, 3, 5 and 7; when it
// answers, puts it into UART mode with received bytes going to the
// receive buffer. False when nothing answered.
bool find_mpu(mpu_driver& mpu);

}  // namespace k1
