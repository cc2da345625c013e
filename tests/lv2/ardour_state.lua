-- VE_MODE=save: a headless session (Dummy backend) with the LV2 plug-in on a
-- track; the factory preset "AUTO DE-ESSER" chosen through Ardour's preset
-- interface and every parameter printed ("preset INDEX VALUE"); then every
-- parameter set to a value of its own, (INDEX + 1) / 41, or for an on/off
-- parameter (which Ardour keeps at 0 or 1) the opposite of the preset's, and
-- printed ("set INDEX VALUE"), and the session saved.
-- VE_MODE=load: the saved session loaded and every parameter of the plug-in
-- printed ("restored INDEX VALUE").
AudioEngine:set_backend("None (Dummy)", "", "")
local dir, uri = os.getenv("VE_SESSION"), os.getenv("VE_URI")
local function effect_of(s)
  local track = s:route_by_name("voice")
  assert(not track:isnil(), "no track")
  local effect = track:nth_plugin(0)
  assert(not effect:isnil(), "no plug-in on the track")
  return effect
end
if os.getenv("VE_MODE") == "save" then
  local s = create_session(dir, "ve", 44100)
  assert(s, "no session")
  local track = s:new_audio_track(2, 2, nil, 1, "voice", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true):front()
  local effect = ARDOUR.LuaAPI.new_plugin(s, uri, ARDOUR.PluginType.LV2, "")
  assert(not effect:isnil(), "the LV2 plug-in was not found")
  track:add_processor_by_index(effect, 0, nil, true)
  local plugin = effect:to_insert():plugin(0)
  assert(plugin:load_preset(plugin:preset_by_label("AUTO DE-ESSER")), "preset not loaded")
  for i = 0, 38 do print(string.format("preset %d %.9g", i, ARDOUR.LuaAPI.get_processor_param(effect, i))) end
  for i = 0, 38 do
    local value = (i + 1) / 41
    local port = plugin:nth_parameter(i, true) -- the control's port number
    local ok, descriptor = plugin:get_parameter_descriptor(port, ARDOUR.ParameterDescriptor())
    if descriptor[2].toggled then
      value = ARDOUR.LuaAPI.get_processor_param(effect, i) > 0.5 and 0 or 1
    end
    assert(ARDOUR.LuaAPI.set_processor_param(effect, i, value), "set " .. i)
    print(string.format("set %d %.9g", i, ARDOUR.LuaAPI.get_processor_param(effect, i)))
  end
  s:save_state("", false, false, false, false, false)
  print("saved")
else
  local s = load_session(dir, "ve")
  assert(s, "the session did not load")
  local effect = effect_of(s)
  for i = 0, 38 do print(string.format("restored %d %.9g", i, ARDOUR.LuaAPI.get_processor_param(effect, i))) end
end
close_session()
