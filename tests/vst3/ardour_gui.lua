-- A headless session (Dummy backend) for Ardour's GUI: a stereo track with
-- the VST 3 plug-in of class VE_UID, its factory program VE_PROGRAM chosen
-- through Ardour's presets; saved.
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session(os.getenv("VE_SESSION"), "ve", 44100)
assert(s, "no session")
local track = s:new_audio_track(2, 2, nil, 1, "voice", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, true):front()
local effect = ARDOUR.LuaAPI.new_plugin(s, os.getenv("VE_UID"), ARDOUR.PluginType.VST3, "")
assert(not effect:isnil(), "the VST 3 plug-in was not found")
track:add_processor_by_index(effect, 0, nil, true)
local plugin = effect:to_insert():plugin(0)
assert(plugin:load_preset(plugin:preset_by_label(os.getenv("VE_PROGRAM"))), "preset not loaded")
s:save_state("", false, false, false, false, false)
print("saved")
close_session()
