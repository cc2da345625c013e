-- VE_MODE=save: a headless session (Dummy backend) with the VST 3 plug-in of
-- class VE_UID on a track; the factory program "AUTO DE-ESSER" chosen through
-- Ardour's presets and the session saved as snapshot "program"; then
-- every parameter set to a value of its own (Ardour's plain values: (INDEX +
-- 1) / 41, the opposite of the preset's for an on/off switch, position
-- INDEX % 4 for a four-position one) and printed ("set INDEX VALUE"), and
-- the session saved.
-- VE_MODE=load: the saved session loaded, every parameter printed
-- ("restored INDEX VALUE") and the session saved again as snapshot "again".
AudioEngine:set_backend("None (Dummy)", "", "")
local dir = os.getenv("VE_SESSION")
if os.getenv("VE_MODE") == "save" then
  local s = create_session(dir, "ve", 44100)
  assert(s, "no session")
  local track = s:new_audio_track(2, 2, nil, 1, "voice", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true):front()
  local effect = ARDOUR.LuaAPI.new_plugin(s, os.getenv("VE_UID"), ARDOUR.PluginType.VST3, "")
  assert(not effect:isnil(), "the VST 3 plug-in was not found")
  track:add_processor_by_index(effect, 0, nil, true)
  local plugin = effect:to_insert():plugin(0)
  assert(plugin:load_preset(plugin:preset_by_label("AUTO DE-ESSER")), "preset not loaded")
  s:save_state("program", false, false, false, false, false)
  print("program chosen")
  for i = 0, 38 do
    local value = (i + 1) / 41
    local port = plugin:nth_parameter(i, true)
    local ok, descriptor = plugin:get_parameter_descriptor(port, ARDOUR.ParameterDescriptor())
    if descriptor[2].toggled then
      value = ARDOUR.LuaAPI.get_processor_param(effect, i) > 0.5 and 0 or 1
    elseif descriptor[2].integer_step then
      value = i % 4
    end
    assert(ARDOUR.LuaAPI.set_processor_param(effect, i, value), "set " .. i)
    print(string.format("set %d %.9g", i, ARDOUR.LuaAPI.get_processor_param(effect, i)))
  end
  s:save_state("", false, false, false, false, false)
  print("saved")
else
  local s = load_session(dir, "ve")
  assert(s, "the session did not load")
  local track = s:route_by_name("voice")
  assert(not track:isnil(), "no track")
  local effect = track:nth_plugin(0)
  assert(not effect:isnil(), "no plug-in on the track")
  for i = 0, 38 do print(string.format("restored %d %.9g", i, ARDOUR.LuaAPI.get_processor_param(effect, i))) end
  s:save_state("again", false, false, false, false, false)
  print("saved again")
end
close_session()
