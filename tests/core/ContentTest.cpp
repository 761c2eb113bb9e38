// Content files: scenes and templates from JSON, references, template copies, bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <fstream>

#include "platform/log/Log.h"
#include "platform/time/Clock.h"
#include "tests/core/TestComponents.h"

using namespace vk;
using namespace vk::test;

namespace {

// Feeds scene and template JSON to a world, from strings or from files in a temporary folder, then
// loads by name and checks either the objects that result or the text of the error. SetUp
// registers the component types the JSON names and clears the shared Journal, since some tests
// compare its whole content and entries left by an earlier test would break them. The failure
// tests first load a good scene, then check that it is still the active one after each refused
// load.
class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestTypes();
    Journal().clear();
    world.SetClock(&clock);
    world.SetFixedFrameTime(0.02f);
  }
  // Declared before the world, which is given its address, so the clock is destroyed after the
  // world and the pointer stays valid throughout.
  ManualClock clock;
  World world;
};

// Wraps a list of object descriptions in the smallest scene. The inner braces pair a string with a
// value, which the JSON library turns into a key and its value, so the result is an object and not
// an array.
Json SceneWith(Json objects) { return Json{{"objects", std::move(objects)}}; }

// Manager refers to "leaf", which is described later in the text, so references can only be
// resolved once the objects they may point to are known.
TEST_F(ContentTest, SceneLoadsObjectsFieldsAndForwardReferences) {
  // Added before the scene because Holder's spawn field names this template, and a template name
  // that does not exist makes the load fail.
  world.Content().AddTemplateJson("props/crate", Json::parse(R"({"name":"Crate","components":[{"type":"Recorder"}]})"));
  world.Content().AddSceneJson("level", SceneWith(Json::parse(R"([
    {"name":"Manager","id":"m","tag":"GameController","layer":8,"position":[1,2,3],
     "rotation":{"euler":[0,90,0]},"netId":42,
     "components":[{"type":"Recorder","fields":{"label":"mgr","hp":7,"target":{"ref":"leaf"},
                                                "peer":{"ref":"leaf"}}}],
     "children":[{"name":"Leaf","id":"leaf","active":false,
                  "components":[{"type":"SubRecorder","enabled":false,
                                 "fields":{"label":"leaf","values":[1,2,3],"offset":[0,1,0]}}]}]},
    {"name":"Holder","components":[{"type":"Holder","fields":{
       "presets":[{"name":"walk","speed":2.5},{"name":"run","speed":6}],
       "spawn":{"template":"props/crate"},"tint":"#FF000080","curve":[[-90,1],[0,1],[90,0]],"flag":true}}]}
  ])")));
  std::string error;
  ASSERT_TRUE(world.LoadScene("level", &error)) << error;
  EXPECT_EQ(world.ActiveSceneName(), "level");

  SceneObject* m = world.FindByPath("/Manager");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Tag(), "GameController");
  EXPECT_EQ(m->Layer(), 8);
  EXPECT_EQ(m->SceneNetId(), 42u);
  EXPECT_EQ(m->GetTransform().Position(), (Vector3{1, 2, 3}));
  // A yaw of 90 degrees about y turns forward, +z, into +x, which is Right.
  EXPECT_EQ(m->GetTransform().Forward(), Vector3::Right());
  auto* rec = m->GetComponent<Recorder>();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->label, "mgr");
  EXPECT_EQ(rec->hp, 7);
  SceneObject* leaf = world.FindByPath("/Manager/Leaf");
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(rec->target.Get(), leaf);
  // The leaf carries only a SubRecorder, so a derived component satisfies a reference to a
  // Recorder.
  EXPECT_EQ(rec->peer.Get(), leaf->GetComponent<SubRecorder>());  // a component ref resolves by type
  EXPECT_FALSE(leaf->ActiveInHierarchy());
  auto* sub = leaf->GetComponent<SubRecorder>();
  EXPECT_EQ(sub->values, (std::vector<int>{1, 2, 3}));
  // The component is disabled and its object inactive, yet its fields are still filled in.
  EXPECT_FALSE(sub->Enabled());
  EXPECT_EQ(sub->label, "leaf");  // inherited field

  auto* h = world.FindFirst<Holder>();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->presets.size(), 2u);
  EXPECT_EQ(h->presets[1].name, "run");
  EXPECT_FLOAT_EQ(h->presets[1].speed, 6);
  EXPECT_EQ(h->spawn.id, "props/crate");
  // The last hex pair of "#FF000080" is alpha: 0x80 is 128, so about 0.502 on the 0 to 1 scale.
  EXPECT_NEAR(h->tint.a, 128 / 255.0f, 1e-3);
  // Curve keys are time and value pairs, so [90,0] makes the curve 0 at time 90.
  EXPECT_FLOAT_EQ(h->curve.Evaluate(90), 0);
  EXPECT_TRUE(h->flag);
  // Only the active component was woken, in file order.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"mgr.create", "mgr.enable"}));
}

// Each case breaks one thing in an otherwise loadable scene. An error must give the file, the path
// of the object from the root, and where it applies the component and field: a string in hp on B
// below A is reported as "/A/B: Recorder.hp".
TEST_F(ContentTest, BadFilesNameFileObjectPathAndFieldAndLeaveTheCurrentSceneIntact) {
  world.Content().AddSceneJson("good", SceneWith(Json::parse(R"([{"name":"Keep","components":[{"type":"Recorder"}]}])")));
  ASSERT_TRUE(world.LoadScene("good"));
  struct Case {
    const char* what;
    const char* objects;
    // Matched as a substring, so a case can leave out the parts of the message it is not about.
    const char* expected;  // substring of the error
  };
  // Positions in lists count from zero, so in [1,"two"] the bad element is reported as [1]. The
  // too large hp, 99999999999, is beyond the 2147483647 a 32-bit int can hold.
  const Case cases[] = {
      {"unknown type", R"([{"name":"A","components":[{"type":"Nope"}]}])", "/A: unknown component type \"Nope\""},
      {"unknown field", R"([{"name":"A","components":[{"type":"Recorder","fields":{"hpp":1}}]}])",
       "/A: Recorder.hpp: unknown field"},
      {"wrong value type", R"([{"name":"A","children":[{"name":"B","components":[{"type":"Recorder","fields":{"hp":"x"}}]}]}])",
       "/A/B: Recorder.hp: expected an integer, got a string"},
      {"integer too large", R"([{"name":"A","components":[{"type":"Recorder","fields":{"hp":99999999999}}]}])",
       "Recorder.hp: integer out of range"},
      {"dangling reference", R"([{"name":"A","components":[{"type":"Recorder","fields":{"target":{"ref":"ghost"}}}]}])",
       "Recorder.target: dangling reference: no object with id \"ghost\""},
      {"reference to object without that component",
       R"([{"name":"A","id":"a"},{"name":"B","components":[{"type":"Recorder","fields":{"peer":{"ref":"a"}}}]}])",
       "/B: Recorder.peer: dangling reference: object \"a\" has no Recorder component"},
      {"missing template", R"([{"name":"A","components":[{"type":"Holder","fields":{"spawn":{"template":"none"}}}]}])",
       "Holder.spawn: no template named \"none\""},
      {"bad vector", R"([{"name":"A","position":[1,2]}])", "/A: position: expected [x, y, z]"},
      {"bad layer", R"([{"name":"A","layer":40}])", "/A: layer: 40 is outside 0..31"},
      {"duplicate id", R"([{"name":"A","id":"x"},{"name":"B","id":"x"}])", "/B: id: \"x\" is used twice"},
      {"list element", R"([{"name":"A","components":[{"type":"SubRecorder","fields":{"values":[1,"two"]}}]}])",
       "SubRecorder.values: [1]: expected an integer"},
      {"record field", R"([{"name":"A","components":[{"type":"Holder","fields":{"presets":[{"nam":"x"}]}}]}])",
       "Holder.presets: [0]: unknown field \"nam\" in Preset"},
      {"unknown object key", R"([{"name":"A","colour":1}])", "/A: unknown key \"colour\""},
      {"not an object", R"([3])", "an object description must be a JSON object"},
  };
  for (const Case& c : cases) {
    // Every case reuses the name "bad", so adding a scene under a known name has to replace the
    // earlier text, or later cases would see the first one's error.
    world.Content().AddSceneJson("bad", SceneWith(Json::parse(c.objects)));
    std::string error;
    EXPECT_FALSE(world.LoadScene("bad", &error)) << c.what;
    EXPECT_NE(error.find("<scene bad>"), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    // The failed load must leave the old scene both active and populated, so the new one cannot
    // take its place until it has passed every check.
    EXPECT_EQ(world.ActiveSceneName(), "good") << c.what;
    EXPECT_NE(world.FindByPath("/Keep"), nullptr) << c.what;
    EXPECT_EQ(world.FindByPath("/A"), nullptr) << c.what << ": nothing of the bad file is left";
  }
  // Nothing of the bad files ever woke.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"r.create", "r.enable"}));
}

TEST_F(ContentTest, SyntaxErrorInAFileIsReportedWithItsPath) {
  std::string dir = ::testing::TempDir() + "/vk_content_syntax";
  // Succeeds as well when the folders are left from an earlier run.
  std::filesystem::create_directories(dir + "/scenes");
  {
    // The enclosing block closes the stream, which flushes the text to disk before SetRoot and
    // LoadScene read it.
    std::ofstream f(dir + "/scenes/broken.json");
    // The comma after "A" promises another key, which JSON does not allow before a closing brace.
    f << R"({"objects": [ {"name": "A", } ]})";
  }
  ASSERT_TRUE(world.Content().SetRoot(dir));
  // The scene is listed under its file name without the extension, even though its content cannot
  // be parsed.
  EXPECT_EQ(world.Content().SceneNames(), (std::vector<std::string>{"broken"}));
  std::string error;
  EXPECT_FALSE(world.LoadScene("broken", &error));
  EXPECT_NE(error.find("broken.json: syntax error"), std::string::npos) << error;
  EXPECT_FALSE(world.LoadScene("missing", &error));
  EXPECT_NE(error.find("no scene named \"missing\""), std::string::npos);
}

// Numbers must fit the field they go into: a double that is finite can still be +infinity as a float.
TEST_F(ContentTest, NumbersThatDoNotFitTheirFieldAreRefusedNamingTheField) {
  world.Content().AddSceneJson("good", SceneWith(Json::parse(R"([{"name":"Keep"}])")));
  ASSERT_TRUE(world.LoadScene("good"));
  struct Case {
    const char* objects;
    const char* expected;
  };
  // A 32-bit float ends near 3.4028e38, so 1e39, -3.5e38 and 4e38 are all ordinary doubles that
  // would turn infinite on conversion. Vectors, both rotation forms, plain fields, curves and
  // records are each tried, because a range check missing from one of them would let infinity
  // through there. Curve keys count from zero, so the second pair is "key 1".
  const Case cases[] = {
      {R"([{"name":"A","position":[1e39,0,0]}])", "/A: position: number 1e+39 does not fit a 32-bit float"},
      {R"([{"name":"A","scale":[1,-3.5e38,1]}])", "/A: scale: number -3.5e+38 does not fit a 32-bit float"},
      {R"([{"name":"A","rotation":{"euler":[0,1e39,0]}}])", "/A: rotation: number 1e+39 does not fit"},
      {R"([{"name":"A","rotation":[1e39,0,0,1]}])", "/A: rotation: number 1e+39 does not fit"},
      {R"([{"name":"A","components":[{"type":"Recorder","fields":{"speed":1e39}}]}])",
       "/A: Recorder.speed: number 1e+39 does not fit a 32-bit float"},
      {R"([{"name":"A","components":[{"type":"SubRecorder","fields":{"offset":[0,0,-1e300]}}]}])",
       "/A: SubRecorder.offset: number -1e+300 does not fit"},
      {R"([{"name":"A","components":[{"type":"Holder","fields":{"curve":[[0,1],[1,1e39]]}}]}])",
       "/A: Holder.curve: key 1:"},
      {R"([{"name":"A","components":[{"type":"Holder","fields":{"curve":[{"time":0,"value":1,"in":1e39}]}}]}])",
       "/A: Holder.curve: key 0:"},
      {R"([{"name":"A","components":[{"type":"Holder","fields":{"presets":[{"speed":4e38}]}}]}])",
       "Holder.presets: [0]"},
  };
  for (const Case& c : cases) {
    world.Content().AddSceneJson("bad", SceneWith(Json::parse(c.objects)));
    std::string error;
    EXPECT_FALSE(world.LoadScene("bad", &error)) << c.objects;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.objects << ": " << error;
    EXPECT_EQ(world.ActiveSceneName(), "good");
  }
  // The largest float and the smallest denormal still load, exactly.
  world.Content().AddSceneJson("edge", SceneWith(Json::parse(
      R"([{"name":"E","position":[3.4028234663852886e38,-3.4028234663852886e38,1e-45],
           "rotation":[3e38,3e38,0,0],"components":[{"type":"Recorder","fields":{"speed":-3.4028234663852886e38}}]}])")));
  std::string error;
  ASSERT_TRUE(world.LoadScene("edge", &error)) << error;
  SceneObject* e = world.FindByPath("/E");
  ASSERT_NE(e, nullptr);
  // The long decimal in the scene is the exact value of the largest float, so plain equality is
  // right here and a limit set slightly too low would refuse it.
  EXPECT_EQ(e->GetTransform().LocalPosition().x, std::numeric_limits<float>::max());
  EXPECT_EQ(e->GetTransform().LocalPosition().y, -std::numeric_limits<float>::max());
  // 1e-45 rounds to the smallest denormal, about 1.4e-45; the check fails if it is flushed to zero
  // instead.
  EXPECT_GT(e->GetTransform().LocalPosition().z, 0.0f);
  // A rotation of huge components normalises instead of overflowing to zero length.
  EXPECT_NEAR(e->GetTransform().LocalRotation().x, std::sqrt(0.5f), 1e-6f);
  EXPECT_EQ(e->GetComponent<Recorder>()->speed, -std::numeric_limits<float>::max());
}

// Hostile structure in files on disk: deep nesting and numbers beyond a double, at load and when
// every file is checked, without a crash and with the file named.
TEST_F(ContentTest, DeepAndOverflowingFilesFailWithTheFileNamed) {
  std::string dir = ::testing::TempDir() + "/vk_content_hostile";
  // Clears what an earlier run left, so that SetRoot and ValidateAll see just the files written
  // below.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/scenes");
  std::filesystem::create_directories(dir + "/templates");
  // The stream is a temporary that closes at the end of the statement, so each file is complete on
  // disk before the next step.
  auto write = [&](const std::string& file, const std::string& text) { std::ofstream(dir + "/" + file) << text; };
  // Builds a scene with depth objects named N, one inside the other, and a Leaf in the innermost.
  // Depth 1 gives {"objects":[{"name":"N","children":[{"name":"Leaf"}]}]}. The text is built with
  // loops, so the test itself does not recurse at depth 20000.
  auto nestedObjects = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += R"({"name":"N","children":[)";
    s += R"({"name":"Leaf"})";
    for (int i = 0; i < depth; ++i) s += "]}";
    return R"({"objects":[)" + s + "]}";
  };
  write("scenes/good.json", R"({"objects":[{"name":"Keep"}]})");
  write("scenes/deep.json", nestedObjects(20000));
  // Each N adds two JSON levels, its object and its children list. With the outer object, its list
  // and the leaf that makes 2 * 200 + 3 = 403 levels, under 512, while 201 nested objects exceed
  // the limit of 128.
  write("scenes/tall.json", nestedObjects(200));  // within the JSON limit, beyond the object limit
  // Within both limits: 203 JSON levels and 101 nested objects.
  write("scenes/fine.json", nestedObjects(100));
  // 1e400 is beyond even a double, so the JSON parser refuses it before any field is looked at,
  // unlike 1e39 in the test above.
  write("scenes/huge.json", R"({"objects":[{"name":"A","position":[1e400,0,0]}]})");
  // The brackets are balanced and sit where a field value belongs, so depth is what stops this
  // file, not its syntax.
  write("scenes/lists.json", R"({"objects":[{"name":"A","components":[{"type":"Recorder","fields":{"label":)" +
                                 std::string(100000, '[') + std::string(100000, ']') + "}}]}]}");
  write("templates/deep.json", R"({"root":)" + std::string(30000, '[') + std::string(30000, ']') + "}");
  // Setting the root succeeds although several files in it are bad; their errors come out when
  // they are loaded or validated.
  ASSERT_TRUE(world.Content().SetRoot(dir));
  ASSERT_TRUE(world.LoadScene("good"));
  struct Case {
    const char* scene;
    const char* expected;
  };
  // The "tall" error starts with an object path because the file parses and the limit is met among
  // its objects. The files over the JSON limit are refused as a whole, so just the file is named.
  const Case cases[] = {
      {"deep", "deep.json: nests more than 512 levels"},
      {"tall", "tall.json: /N/N"},
      {"huge", "huge.json: bad value: [json.exception.out_of_range.406] number overflow parsing '1e400'"},
      {"lists", "lists.json: nests more than 512 levels"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(world.LoadScene(c.scene, &error)) << c.scene;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.scene << ": " << error;
    EXPECT_EQ(world.ActiveSceneName(), "good") << c.scene;
    EXPECT_NE(world.FindByPath("/Keep"), nullptr) << c.scene;
  }
  std::string error;
  // Loaded a second time to check the reason, since the table above matched only the start of the
  // path.
  EXPECT_FALSE(world.LoadScene("tall", &error));
  EXPECT_NE(error.find("objects nest more than 128 deep"), std::string::npos) << error;
  // A deep but sane scene still loads whole.
  ASSERT_TRUE(world.LoadScene("fine", &error)) << error;
  std::string path;
  // Makes the path of the hundredth N, so finding Leaf below it proves that no level was dropped.
  for (int i = 0; i < 100; ++i) path += "/N";
  EXPECT_NE(world.FindByPath(path + "/Leaf"), nullptr);
  // This is the template named "deep", not the scene of that name; instantiating it returns null
  // instead of crashing.
  EXPECT_EQ(world.Instantiate("deep", Vector3{}, Quaternion::Identity()), nullptr);
  // Checking every file reports each one, by name.
  std::vector<std::string> errors = world.Content().ValidateAll();
  // The template is expected with its folder, which tells it apart from the scene file that is
  // also called deep.json.
  for (const char* name : {"deep.json", "tall.json", "huge.json", "lists.json", "templates/deep.json"})
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& e) { return e.find(name) != std::string::npos; }))
        << name;
}

// The template's references form a loop, root to gun and gun back to root, so a copy that kept the
// original targets would show up at either end.
TEST_F(ContentTest, TemplateCopyIsDeepAndRemapsInnerReferences) {
  world.Content().AddTemplateJson("unit", Json::parse(R"({"name":"Unit","id":"u",
    "components":[{"type":"Recorder","fields":{"label":"root","target":{"ref":"gun"},"peer":{"ref":"gun"}}}],
    "children":[{"name":"Body","children":[{"name":"Gun","id":"gun","tag":"Weapon","layer":3,
      "components":[{"type":"Recorder","fields":{"label":"gun","target":{"ref":"u"},"hp":5}}]}]}]})"));
  SceneObject* a = world.Instantiate("unit", Vector3{1, 0, 0}, Quaternion::Identity());
  SceneObject* b = world.Instantiate("unit", Vector3{2, 0, 0}, Quaternion::Euler(0, 90, 0));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  for (SceneObject* u : {a, b}) {
    auto* root = u->GetComponent<Recorder>();
    // The path is relative to the copy's root, so each pass reaches the gun of that copy.
    SceneObject& gun = u->GetTransform().Find("Body/Gun")->Owner();
    EXPECT_EQ(root->target.Get(), &gun) << "the reference points into its own copy";
    EXPECT_EQ(root->peer.Get(), gun.GetComponent<Recorder>());
    EXPECT_EQ(gun.GetComponent<Recorder>()->target.Get(), u);
    EXPECT_EQ(gun.Tag(), "Weapon");
    EXPECT_EQ(gun.Layer(), 3);
  }
  EXPECT_EQ(b->GetTransform().Position(), (Vector3{2, 0, 0}));
  EXPECT_EQ(b->GetTransform().Forward(), Vector3::Right());
  // Copies are independent.
  a->GetComponent<Recorder>()->hp = 99;
  // The template sets no hp for its root, so b still has the default 10 after a was changed to 99.
  EXPECT_EQ(b->GetComponent<Recorder>()->hp, 10);
  // Copy of a live object, with a reference leaving the tree kept as it is.
  SceneObject& outside = world.CreateObject("Outside");
  // Peer is cleared and target moved outside, so the root of a now holds a single reference, and
  // it leaves the tree being copied.
  a->GetComponent<Recorder>()->peer = nullptr;
  a->GetComponent<Recorder>()->target = &outside;
  SceneObject& c = world.Instantiate(*a);
  EXPECT_EQ(c.GetComponent<Recorder>()->target.Get(), &outside);
  // The copy is taken from the live object as it is now, so it has the edited 99 and not the
  // default from the template.
  EXPECT_EQ(c.GetComponent<Recorder>()->hp, 99);
  // Prototypes are never found and never woken.
  EXPECT_EQ(world.FindAll<Recorder>().size(), 6u);
  // One creation for each of the three guns; a fourth entry would mean that the prototype had been
  // woken.
  EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "gun.create"), 3);
}

// This form of Instantiate takes no error string, so the reason for a null result has to be read
// from the log.
TEST_F(ContentTest, BadTemplateFailsInstantiationWithAClearError) {
  world.Content().AddTemplateJson("broken", Json::parse(R"({"name":"X","components":[{"type":"Recorder","fields":{"hp":true}}]})"));
  // Starts capturing before the first failing call, so that both errors are caught.
  LogCapture log;
  EXPECT_EQ(world.Instantiate("broken", Vector3::Zero(), Quaternion::Identity()), nullptr);
  EXPECT_TRUE(log.Contains("<template broken>: /X: Recorder.hp: expected an integer, got a boolean", LogLevel::Error));
  // An unknown name also returns null, but with a message of its own instead of a field error.
  EXPECT_EQ(world.Instantiate("nothing", Vector3::Zero(), Quaternion::Identity()), nullptr);
  EXPECT_TRUE(log.Contains("no template named \"nothing\""));
}

// An instance entry can set the name, position and net id, and override fields grouped by
// component type. Whatever it does not mention comes from the template.
TEST_F(ContentTest, TemplateInstancesInsideScenesWithOverrides) {
  world.Content().AddTemplateJson("npc", Json::parse(R"({"name":"Npc","components":[{"type":"Recorder","fields":{"hp":3}}]})"));
  world.Content().AddSceneJson("town", SceneWith(Json::parse(R"([
      {"template":"npc","name":"Baker","position":[5,0,0],"netId":7,"fields":{"Recorder":{"label":"baker"}}},
      {"template":"npc"}])")));
  ASSERT_TRUE(world.LoadScene("town"));
  SceneObject* baker = world.FindByName("Baker");
  ASSERT_NE(baker, nullptr);
  EXPECT_EQ(baker->GetComponent<Recorder>()->label, "baker");
  // Only label was overridden, so hp keeps the template's 3; replacing the whole component would
  // have reset it to the default 10.
  EXPECT_EQ(baker->GetComponent<Recorder>()->hp, 3);
  EXPECT_EQ(baker->SceneNetId(), 7u);
  EXPECT_EQ(baker->GetTransform().Position(), (Vector3{5, 0, 0}));
  // The second instance gives no name and so keeps the one from the template.
  EXPECT_NE(world.FindByName("Npc"), nullptr);
}

}  // namespace
