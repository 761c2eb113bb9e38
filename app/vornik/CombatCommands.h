#pragma once
// Console commands that make characters attack, for scripted matches and end-to-end tests.
namespace vk {

class AutomationConsole;
class World;

// {"cmd":"shoot","net":N,"origin":[x,y,z],"direction":[x,y,z],"item":I,"seed":S}: the character
// with network id N fires the gun of item index I the way a trigger pull does (the shot goes to
// the host as that character's command, so only its owner's process can fire it).
void AddCombatCommands(AutomationConsole& console, World& world);

}  // namespace vk
