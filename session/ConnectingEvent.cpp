/*
 * Runs the connection banner as a timed wait: OnEnable starts the clock, and FrameUpdate changes
 * the banner once the wait runs out.
 */
#include "session/ConnectingEvent.h"

#include "platform/core/SceneObject.h"
#include "platform/core/World.h"

namespace vk {

void ConnectingEvent::Reflect(TypeBuilder<ConnectingEvent>& t) {
  t.Field("TextInfo", &ConnectingEvent::TextInfo)
      .Field("Timeout", &ConnectingEvent::Timeout)
      .Field("Preloading", &ConnectingEvent::Preloading);
}

void ConnectingEvent::Show(const char* text) {
  if (Text* t = TextInfo.Get()) t->text = text;
}

void ConnectingEvent::OnEnable() {
  if (SceneObject* p = Preloading.Get()) p->SetActive(true);
  conneted = false;
  timeTemp = GetWorld().Time().time;
  Show("Connecting to server");
}

void ConnectingEvent::FrameUpdate() {
  // With Timeout 10, enabling at time 5 changes the text on the first frame at or after 15. The
  // two calls below then repeat on later frames until conneted is set.
  if (conneted || GetWorld().Time().time - timeTemp < Timeout) return;
  Show("Connecting Time out");
  if (SceneObject* p = Preloading.Get()) p->SetActive(false);
}

}  // namespace vk
