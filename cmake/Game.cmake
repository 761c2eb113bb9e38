# The game: every subsystem folder compiles into one library (the folders call each other through
# the registry and by name, so one library avoids link-order cycles).
# VK_GAME_ROOT: the repository top (the fuzz build includes this file from its own project).
if(NOT VK_GAME_ROOT)
  set(VK_GAME_ROOT ${PROJECT_SOURCE_DIR})
endif()
set(VK_GAME_DIRS core characters control items combat crafting session match save ai vehicles ui ads)
set(VK_GAME_SOURCES "")
foreach(dir ${VK_GAME_DIRS})
  file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${VK_GAME_ROOT}/${dir}/*.cpp)
  list(APPEND VK_GAME_SOURCES ${dir_sources})
endforeach()
vk_library(vornik_game SOURCES ${VK_GAME_SOURCES} DEPS vk_core vk_store vk_random vk_net vk_physics vk_nav vk_render vk_input vk_audio vk_anim vk_ui)
