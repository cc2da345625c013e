ardour {
	["type"]    = "dsp",
	name        = "VE Test Signal",
	category    = "Utility",
	license     = "MIT",
	author      = "Vocal Enhancer tests",
	description = [[A test signal that is a function of the transport position alone: silence
while the transport stands, so that every run and every export of a session sees the same samples.]]
}

function dsp_ioconfig ()
	return { { audio_in = 0, audio_out = 2 } }
end

function dsp_init (rate)
	r = rate
end

-- A tone with a slow swell and a quieter high partial, and a different
-- balance on the right channel.
local function sample (n, c)
	local t = n / r
	local swell = 0.5 + 0.5 * math.sin (2 * math.pi * 3 * t)
	local tone = math.sin (2 * math.pi * 220 * t) * swell + 0.2 * math.sin (2 * math.pi * 3100 * t)
	if c == 2 then return 0.35 * tone end
	return 0.6 * tone
end

function dsp_run (ins, outs, n_samples)
	local rolling = Session:transport_rolling ()
	local start = Session:transport_sample ()
	for c = 1, #outs do
		local a = {}
		for s = 1, n_samples do
			if rolling then a[s] = sample (start + s - 1, c) else a[s] = 0 end
		end
		outs[c]:set_table (a, n_samples)
	end
end
