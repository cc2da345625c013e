-- VE_MODE=save: a headless session (Dummy backend) with the VST 2 plug-in on
-- a track; every parameter set to a value of its own ((INDEX + 1) / 41, an
-- on/off parameter to 1), then the program VOICE LEVELLER chosen through
-- Ardour's preset interface (effBeginSetProgram, effSetProgram,
-- effEndSetProgram, as its preset menu does), Ardour's stored control of
-- every parameter printed ("control INDEX VALUE"), and the session saved.
-- VE_MODE=load: the saved session loaded and every control printed
-- ("restored INDEX VALUE").
AudioEngine:set_backend("None (Dummy)", "", "")
local dir = os.getenv("VE_SESSION")
if os.getenv("VE_MODE") == "save" then
  local s = create_session(dir, "ve", 44100)
  assert(s, "no session")
  local track = s:new_audio_track(2, 2, nil, 1, "voice", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true):front()
  local effect = ARDOUR.LuaAPI.new_plugin(s, "Effect", ARDOUR.PluginType.LXVST, "")
  assert(not effect:isnil(), "the VST 2 plug-in was not found")
  track:add_processor_by_index(effect, 0, nil, true)
  for i = 0, 38 do
    assert(ARDOUR.LuaAPI.set_processor_param(effect, i, (i + 1) / 41), "set " .. i)
  end
  local plugin = effect:to_insert():plugin(0)
  assert(plugin:load_preset(plugin:preset_by_label("VOICE LEVELLER")), "program not chosen")
  for i = 0, 38 do print(string.format("control %d %.9g", i, ARDOUR.LuaAPI.get_processor_param(effect, i))) end
  s:save_state("", false, false, false, false, false)
  print("saved")
else
  local s = load_session(dir, "ve")
  assert(s, "the session did not load")
  local effect = s:route_by_name("voice"):nth_plugin(0)
  assert(not effect:isnil(), "no plug-in on the track")
  for i = 0, 38 do print(string.format("restored %d %.9g", i, ARDOUR.LuaAPI.get_processor_param(effect, i))) end
end
close_session()
