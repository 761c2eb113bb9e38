#pragma once
// What a character keeps of the velocity of the platform it stands on when it leaves it.
namespace vk {

enum class MovementTransferOnJump : int {
  None = 0,           // nothing: the character leaves with its own velocity only
  InitTransfer = 1,   // the platform's velocity is added once, on jumping or falling off
  PermaTransfer = 2,  // added once, and kept as a target of the air control until landing
  PermaLocked = 3,    // the character keeps following the platform's motion while in the air
};

}  // namespace vk
