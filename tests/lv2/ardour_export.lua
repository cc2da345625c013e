-- A headless Ardour session on the Dummy backend: a stereo track whose
-- signal comes from the test signal generator (ardour_test_signal.lua), then (VE_WITH_PLUGIN=1) the
-- LV2 plug-in VE_URI, loaded by its URI; the panner bypassed, so the track's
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
  local effect = ARDOUR.LuaAPI.new_plugin(s, os.getenv("VE_URI"), ARDOUR.PluginType.LV2, "")
  assert(not effect:isnil(), "the LV2 plug-in was not found")
  track:add_processor_by_index(effect, 1, nil, true)
  print("plug-in: " .. effect:display_name())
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
