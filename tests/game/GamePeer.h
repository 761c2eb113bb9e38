#pragma once
// A game peer for tests: a World with every engine and game type, the shipped content, physics and
// a NetworkSystem; and a pump that runs peers until a condition holds.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/RegisterAllTypes.h"
#include "platform/core/World.h"
#include "platform/net/NetworkSystem.h"
#include "platform/physics/PhysicsSystem.h"

namespace vk::test {

inline std::string SourceDir() {
  const char* d = std::getenv("VK_SOURCE_DIR");
  return d ? d : ".";
}

struct GamePeer {
  std::unique_ptr<World> world;
  NetworkSystem* net = nullptr;

  explicit GamePeer(const std::string& scene) {
    RegisterAllTypes();
    world = std::make_unique<World>();
    world->SetFixedFrameTime(1.0f / 60.0f);
    world->AddSystem<PhysicsSystem>(PhysicsSettings::LoadOrDefault(SourceDir() + "/content/settings/physics.json"));
    world->Content().SetRoot(SourceDir() + "/content");
    net = &NetworkSystem::Of(*world);
    std::string error;
    loaded = world->LoadScene(scene, &error);
    loadError = error;
  }
  bool loaded = false;
  std::string loadError;

  SceneObject* Spawn(const std::string& templateId, Vector3 at = {}, NetworkConnection* owner = nullptr) {
    SceneObject* o = world->Instantiate(templateId, at, Quaternion::Identity());
    if (o && !net->Spawn(*o, owner)) return nullptr;
    return o;
  }
  template <typename T>
  T* Find(uint32_t netId) const {
    SceneObject* o = net->FindObject(netId);
    return o ? o->GetComponent<T>() : nullptr;
  }
};

inline bool PumpUntil(std::vector<GamePeer*> peers, const std::function<bool()>& done, double seconds = 5.0) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    for (GamePeer* p : peers) p->world->Frame();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  return done();
}

// Runs every peer for this many frames.
inline void PumpFrames(std::vector<GamePeer*> peers, int frames) {
  for (int i = 0; i < frames; ++i) {
    for (GamePeer* p : peers) p->world->Frame();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

inline NetServerConfig LoopbackHost() {
  NetServerConfig c;
  c.bindAddress = "127.0.0.1";
  c.port = 0;
  return c;
}

// Starts `host` as a host on loopback and waits until its own client is ready; the reason on failure.
inline bool StartReadyHost(GamePeer& host, std::string* error) {
  if (!host.net->StartHost(LoopbackHost(), error)) return false;
  host.world->Frame();
  host.net->ClientReady();  // the host's local client takes part like any other
  if (PumpUntil({&host}, [&] { return host.net->LocalConnection()->IsReady(); })) return true;
  if (error) *error = "the host's own client never became ready";
  return false;
}

// Connects `client` to `host` and waits until it is ready for spawns.
inline bool Join(GamePeer& host, GamePeer& client) {
  NetClientConfig c;
  c.address = "127.0.0.1";
  c.port = host.net->ServerPort();
  c.connectTimeout = 5.0f;
  if (!client.net->StartClient(c)) return false;
  if (!PumpUntil({&host, &client}, [&] { return client.net->ClientConnected(); })) return false;
  client.net->ClientReady();
  return PumpUntil({&host, &client}, [&] {
    for (NetworkConnection* conn : host.net->Connections())
      if (conn->Id() != 0 && conn->IsReady()) return true;
    return false;
  });
}

}  // namespace vk::test
