-- A headless Ardour session on the Dummy backend: a stereo track whose
-- signal comes from the test signal generator (tests/lv2/ardour_test_signal.lua),
-- then (VE_WITH_PLUGIN=1) the plug-in VE_PLUGIN_ID of the type VE_PLUGIN_TYPE
-- ("LV2": its URI, "VST3": its class ID), its program VE_PROGRAM (if set)
-- chosen through Ardour's presets and the parameters of VE_SET ("INDEX=VALUE
-- ...", Ardour's plain values) set; the panner bypassed, so the track's
-- channels reach the master bus unchanged. Exports one second as 32-bit float
-- WAV into VE_OUT with the export preset VE_PRESET.
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session(os.getenv("VE_SESSION"), "ve", 44100)
assert(s, "no session")
local track = s:new_audio_track(2, 2, nil, 1, "voice", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, true):front()
local generator = ARDOUR.LuaAPI.new_luaproc(s, "VE Test Signal")
assert(not generator:isnil(), "no test signal generator")
track:add_processor_by_index(generator, 0, nil, true)
if os.getenv("VE_WITH_PLUGIN") == "1" then
  local kind = os.getenv("VE_PLUGIN_TYPE")
  local effect = ARDOUR.LuaAPI.new_plugin(s, os.getenv("VE_PLUGIN_ID"), ARDOUR.PluginType[kind], "")
  assert(not effect:isnil(), "the " .. kind .. " plug-in was not found")
  track:add_processor_by_index(effect, 1, nil, true)
  print("plug-in: " .. effect:display_name())
  local plugin = effect:to_insert():plugin(0)
  local program = os.getenv("VE_PROGRAM")
  if program and program ~= "" then
    local preset = plugin:preset_by_label(program)
    assert(preset and preset.valid, "no preset " .. program)
    assert(plugin:load_preset(preset), "preset not loaded")
    print("program: " .. program)
  end
  for index, value in string.gmatch(os.getenv("VE_SET") or "", "(%d+)=([%d.]+)") do
    assert(ARDOUR.LuaAPI.set_processor_param(effect, tonumber(index), tonumber(value)), "set " .. index)
  end
end
track:panner_shell():set_bypassed(true)
local export = s:simple_export()
export:set_name("take")
export:set_range(0, 44100)
assert(export:set_preset(os.getenv("VE_PRESET")), "no export preset")
export:set_folder(os.getenv("VE_OUT"))
assert(export:run_export(), "the export failed")
print("exported")
close_session()
