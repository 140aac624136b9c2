// Window-button placement state. Empty here: the interface draws its own
// window buttons, so a sidebar collapse needs no native adjustment.
#pragma once

namespace paperlark {

struct TrafficLightState {};

}  // namespace paperlark
