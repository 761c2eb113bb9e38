/*
 * Calls RegisterType once for each of the match's ten classes, all in one function; a class added
 * to the match is registered by including its header and adding a line here.
 */
#include "match/RegisterMatchTypes.h"

#include "match/ChatLog.h"
#include "match/DeathMatchMod.h"
#include "match/GroundCircle.h"
#include "match/MatchCursor.h"
#include "match/MatchInterest.h"
#include "match/MatchResultText.h"
#include "match/MatchStatusText.h"
#include "match/NetworkGameplayManager.h"
#include "match/TerrainSurface.h"
#include "platform/net/RegisterType.h"

namespace vk {

void RegisterMatchTypes() {
  RegisterType<NetworkGameplayManager>();
  RegisterType<ChatLog>();
  RegisterType<TerrainSurface>();
  RegisterType<RingWallMesh>();
  RegisterType<GroundCircle>();
  RegisterType<DeathMatchMod>();
  RegisterType<MatchStatusText>();
  RegisterType<MatchResultText>();
  RegisterType<MatchCursor>();
  RegisterType<MatchInterest>();
}

}  // namespace vk
