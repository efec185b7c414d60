-- Ardour's side of the session test, run by ardour7-lua (Ardour's own Lua session host,
-- with its dummy audio backend):
--
--   ardour7-lua session.lua create DIR NAME BASS.wav FRAMES SETTINGS RATE
--   ardour7-lua session.lua check  DIR NAME BASS.wav FRAMES SETTINGS
--
-- RATE is the session's sample rate, the bass file's; a session is checked at 48 kHz.
-- SETTINGS is a list "Label=value;Label=value" of Tarvo's parameters by the names the
-- plug-in gives Ardour, with values in the plug-in's own units (what Ardour's generic
-- controls show). Each step prints what it did; any error ends the run with a non-zero
-- status.

io.stdout:setvbuf("line")
local mode, dir, name = arg[1], arg[2], arg[3]

-- A failure unwinds to the end of the script, which closes the session and exits with
-- status 1: an error left to Ardour's interpreter can leave it waiting on the open session.
local function fail(why)
  error(why, 0)
end

local function parse_settings(text)
  local list = {}
  for label, value in string.gmatch(text, "([^;=]+)=([^;]+)") do
    list[#list + 1] = { label = label, value = tonumber(value) }
  end
  if #list == 0 then fail("no settings in '" .. text .. "'") end
  return list
end

-- Tarvo as the track's first plug-in.
local function find_tarvo(track)
  for i = 0, 16 do
    local proc = track:nth_plugin(i)
    if proc:isnil() then break end
    local insert = proc:to_insert()
    if not insert:isnil() and insert:plugin(0):name() == "Tarvo" then return proc, insert:plugin(0) end
  end
  fail("no Tarvo on track '" .. track:name() .. "'")
end

-- Parameter indices by the labels Tarvo gives them.
local function parameter_index(plugin, label)
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_is_control(i) and plugin:parameter_is_input(i) and plugin:parameter_label(i) == label then
      return i
    end
  end
  fail("Tarvo has no parameter '" .. label .. "'")
end

local function read_file(path)
  local f = io.open(path, "r") or fail("cannot read " .. path)
  local text = f:read("a")
  f:close()
  return text
end

local function write_file(path, text)
  local f = io.open(path, "w") or fail("cannot write " .. path)
  f:write(text)
  f:close()
end

-- Ardour 7.3's Lua without its editor has no import (no Session:import_files, no
-- SourceFactory, and RegionFactory only finds and clones regions), so the bass goes in
-- the way a session file holds an embedded file: two sources naming the file by its full
-- path (one per channel), a whole-file region over them, and a copy of that region on the
-- track's playlist. Ardour reads it all back when it loads the session. The regions'
-- fades are off (a region's default fades shape its first and last 64 frames), so that
-- Tarvo is handed the file as it is.
local function add_bass_to_session_file(session_file, bass, frames, rate)
  local xml = read_file(session_file)
  local counter = tonumber(xml:match('id%-counter="(%d+)"')) or fail("no id-counter in " .. session_file)
  local playlist = xml:match('<Playlist [^>]-name="Bass"[^>]-/>') or fail("no empty playlist for the track")
  local sources, whole, placed, range = counter + 1, counter + 3, counter + 4, counter + 5
  -- Positions and lengths are in superclock ticks, the session's unit of audio time.
  local per_second = tonumber(xml:match('superclocks%-per%-second="(%d+)"')) or 282240000
  local length = string.format("a%d@a0", frames * per_second // rate)
  -- The session's range, which is what an export renders: the bass and a second after it
  -- for Tarvo's tail.
  local range_end = string.format("a%d", (frames + rate) * per_second // rate)
  local function region(id, whole_file)
    return string.format('<Region name="bass" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" '
      .. 'whole-file="%d" import="1" external="1" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" '
      .. 'position-locked="0" valid-transients="0" start="a0" length="%s" sync-position="a0" ancestral-start="a0" '
      .. 'ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" tags="" contents="0" envelope-active="0" '
      .. 'default-fade-in="0" default-fade-out="0" fade-in-active="0" fade-out-active="0" scale-amplitude="1" '
      .. 'id="%d" type="audio" first-edit="nothing" source-0="%d" source-1="%d" master-source-0="%d" '
      .. 'master-source-1="%d" channels="2"/>', whole_file, length, id, sources, sources + 1, sources, sources + 1)
  end
  local escaped = bass:gsub("&", "&amp;"):gsub("<", "&lt;"):gsub(">", "&gt;"):gsub('"', "&quot;")
  local function source(id, channel)
    return string.format('<Source name="%s" type="audio" flags="" id="%d" natural-position="a0" channel="%d" '
      .. 'origin="" gain="1"/>', escaped, id, channel)
  end
  local function replace_once(pattern, replacement)
    local n
    xml, n = xml:gsub(pattern, function() return replacement end, 1)
    if n ~= 1 then fail("session file: no " .. pattern) end
  end
  replace_once("<Sources/>", "<Sources>" .. source(sources, 0) .. source(sources + 1, 1) .. "</Sources>")
  replace_once("<Regions/>", "<Regions>" .. region(whole, 1) .. "</Regions>")
  replace_once(playlist:gsub("%p", "%%%0"), playlist:gsub("/>$", ">") .. region(placed, 0) .. "</Playlist>")
  replace_once("<Locations/>", string.format('<Locations><Location id="%d" name="session" start="a0" end="%s" '
    .. 'flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>', range, range_end))
  replace_once('id%-counter="%d+"', string.format('id-counter="%d"', range + 1))
  write_file(session_file, xml)
end

local function create()
  local bass, frames, settings, rate = arg[4], tonumber(arg[5]), parse_settings(arg[6]), tonumber(arg[7])
  if not rate then fail("no sample rate") end
  local s = create_session(dir, name, rate)
  if not s then fail("create_session " .. dir) end
  local tracks = Session:new_audio_track(2, 2, nil, 1, "Bass", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true)
  if tracks:size() ~= 1 then fail("no stereo audio track") end
  local proc = ARDOUR.LuaAPI.new_plugin(Session, "Tarvo", ARDOUR.PluginType.VST3, "")
  if proc:isnil() then fail("Ardour has no VST3 plug-in named Tarvo (was Tarvo.vst3 scanned?)") end
  if not tracks:front():add_processor_by_index(proc, 0, nil, true) then fail("cannot insert Tarvo") end
  local plugin = proc:to_insert():plugin(0)
  print("inserted " .. plugin:name() .. " (" .. plugin:maker() .. "), " .. plugin:parameter_count() .. " parameters")
  for _, s in ipairs(settings) do
    if not ARDOUR.LuaAPI.set_processor_param(proc, parameter_index(plugin, s.label), s.value) then
      fail("cannot set " .. s.label)
    end
    print(string.format("set %s = %g", s.label, s.value))
  end
  -- A parameter set through Ardour reaches the plug-in's processor in the next process
  -- call, and the state Ardour saves is the processor's: let a few cycles run first.
  if not ARDOUR.LuaAPI.wait_for_process_callback(4, 10000) then fail("the engine does not run") end
  Session:save_state("", false, false, false, false, false)
  close_session()

  add_bass_to_session_file(dir .. "/" .. name .. ".ardour", bass, frames, rate)
end

local function check()
  local bass, frames, settings = arg[4], tonumber(arg[5]), parse_settings(arg[6])
  local session_file = dir .. "/" .. name .. ".ardour"
  local saved_state = read_file(session_file):match("<chunk>([^<]*)</chunk>") or fail("no Tarvo state in the session")
  if not load_session(dir, name) then fail("load_session " .. dir) end
  local problems = {}
  local function expect(ok, why) if not ok then problems[#problems + 1] = why end end

  -- The bass on the track, as the session file holds it.
  local track = Session:route_by_name("Bass")
  local playlist = track:to_track():playlist()
  expect(playlist:n_regions() == 1, "the playlist holds " .. playlist:n_regions() .. " regions")
  for region in playlist:region_list():iter() do
    local path = region:source(0):to_filesource():path()
    print(string.format("region '%s': %d frames of %s at %d", region:name(), region:length():samples(), path,
      region:position():samples()))
    expect(region:length():samples() == frames and region:position():samples() == 0 and path == bass,
      "the region is not the whole bass at the session's start")
  end
  local range = Session:locations():session_range_location()
  expect(range ~= nil, "no session range")
  if range then print(string.format("session range %d..%d", range:start():samples(), range:_end():samples())) end

  -- Tarvo's parameters as they were set, and its latency as Ardour compensates it.
  local proc, plugin = find_tarvo(track)
  for _, s in ipairs(settings) do
    local now = ARDOUR.LuaAPI.get_processor_param(proc, parameter_index(plugin, s.label))
    local same = math.abs(now - s.value) <= 1e-4 * math.max(1, math.abs(s.value))
    print(string.format("%s: %g after reopening (set %g)", s.label, now, s.value))
    expect(same, s.label .. " is " .. now .. " after reopening, not " .. s.value)
  end
  print(string.format("latency %d", proc:signal_latency()))

  -- The state Tarvo gave Ardour, handed back on loading, is what Tarvo gives again.
  if not ARDOUR.LuaAPI.wait_for_process_callback(4, 10000) then fail("the engine does not run") end
  Session:save_state("reopened", false, false, false, false, false)
  close_session()
  local again = read_file(dir .. "/reopened.ardour"):match("<chunk>([^<]*)</chunk>")
  print(string.format("state: %d characters saved, %d after reopening", #saved_state, again and #again or 0))
  expect(again == saved_state, "Tarvo's state after reopening differs from the state saved")
  if #problems > 0 then fail(table.concat(problems, "; ")) end
end

local modes = { create = create, check = check }
local ok, err = pcall(modes[mode] or function()
  fail("usage: session.lua create DIR NAME BASS.wav FRAMES SETTINGS RATE | check DIR NAME BASS.wav FRAMES SETTINGS")
end)
if not ok then
  print("FAIL: " .. tostring(err))
  if Session then pcall(close_session) end
  os.exit(1)
end
print("done")
