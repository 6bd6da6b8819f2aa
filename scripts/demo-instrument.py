#!/usr/bin/python3
"""Writes the demo's own instrument as sampler documents: demo-instrument.py FOLDER

FOLDER must hold saw.wav (a sawtooth at C3). The program plays it through an
amplitude envelope, a resonant low-pass filter that ENV1 sweeps down and LFO1
wobbles, and a chorus insert; the performance plays the program on channel 1
and sends it to a reverb."""
import os
import sys
d = sys.argv[1]
ns = 'http://schemas.zelvic.example/2.0/'
open(os.path.join(d, 'demo-synth.zvprog'), 'w', encoding='utf-8').write(f'''<?xml version="1.0" encoding="utf-8"?>
<zv:program xmlns:zv="{ns}program" zv:name="Demo synth">
 <zv:wave zv:id="1" zv:path="saw.wav" zv:root="C3" zv:fine="0"/>
 <zv:range zv:lowkey="C-1" zv:highkey="G9" zv:lowvel="0" zv:highvel="127"/>
 <zv:group zv:name="saw" zv:coarse="0" zv:fine="0" zv:tuning="Normal" zv:glide="0ms" zv:velocity="1.00"
   zv:velocityOffset="0" zv:pan="0.00" zv:amp="0.35" zv:playmode="Normal" zv:polymode="Poly" zv:noteprio="Last"
   zv:output="(ch)" zv:start="0ms" zv:chokeGroup="0">
  <zv:range zv:lowkey="C-1" zv:highkey="G9" zv:lowvel="0" zv:highvel="127"/>
  <zv:aeg zv:attack="40ms" zv:decay1="300ms" zv:level1="0.80" zv:decay2="600ms" zv:sustain="0.60" zv:release="500ms"/>
  <zv:env1 zv:level0="1.00" zv:time1="0.40s" zv:level1="0.20" zv:time2="1.00s" zv:level2="0.00" zv:time3="0.50s" zv:level3="0.00" zv:amp="1"/>
  <zv:env2 zv:level0="0.00" zv:time1="1.00s" zv:level1="0.00" zv:time2="1.00s" zv:level2="0.00" zv:time3="1.00s" zv:level3="0.00" zv:amp="1"/>
  <zv:lfo1 zv:rate="5.00 Hz" zv:type="Sinus" zv:sync="Key" zv:mode="Normal" zv:fadein="200ms" zv:pos="0.00" zv:amp="1.00"/>
  <zv:lfo2 zv:rate="0.50 Hz" zv:type="Sinus" zv:sync="Key" zv:mode="Normal" zv:fadein="0ms" zv:pos="0.00" zv:amp="1.00"/>
  <zv:seq1 zv:rate="0.50 Hz" zv:sync="Key" zv:mode="Normal" zv:fadein="0ms" zv:pos="0.00" zv:amp="1.00" zv:length="0" zv:smooth="0" zv:stepsync="0"/>
  <zv:seq2 zv:rate="0.50 Hz" zv:sync="Key" zv:mode="Normal" zv:fadein="0ms" zv:pos="0.00" zv:amp="1.00" zv:length="0" zv:smooth="0" zv:stepsync="0"/>
  <zv:seq3 zv:rate="0.50 Hz" zv:sync="Key" zv:mode="Normal" zv:fadein="0ms" zv:pos="0.00" zv:amp="1.00" zv:length="0" zv:smooth="0" zv:stepsync="0"/>
  <zv:filter zv:type="LowPass" zv:freq="900 Hz" zv:res="0.40" zv:drive="0.00" zv:slope="24dB"/>
  <zv:insert zv:type="Chorus"/>
  <zv:send/><zv:send/><zv:send/>
  <zv:modulation>
   <zv:entry zv:source="ENV1" zv:destination="Filter Freq" zv:amount="+3000 Hz" zv:frozen="0"/>
   <zv:entry zv:source="LFO1" zv:destination="Filter Freq" zv:amount="+400 Hz" zv:frozen="0"/>
  </zv:modulation>
  <zv:split zv:wave="1" zv:key="C-1" zv:loop="-1" zv:release="-1"/>
 </zv:group>
</zv:program>
''')
open(os.path.join(d, 'demo-synth.zvperf'), 'w', encoding='utf-8').write(f'''<?xml version="1.0" encoding="utf-8"?>
<zv:performance xmlns:zv="{ns}performance" zv:name="Demo synth">
 <zv:slot zv:name="Ch01" zv:channel="0" zv:program="demo-synth.zvprog" zv:output="S 1+2">
  <zv:amp zv:value="1.00"/>
  <zv:send zv:dest="FX1"><zv:level zv:value="0.50"/></zv:send>
 </zv:slot>
 <zv:fx zv:bus="FX1" zv:type="Reverb" zv:output="S 1+2"/>
</zv:performance>
''')
