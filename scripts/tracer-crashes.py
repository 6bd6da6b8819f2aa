#!/usr/bin/python3
"""Prints the failed tests whose only fault is the leak checker's tracer
crashing at exit, as one regular expression alternation; exits 1 when any
failed test failed for another reason (or no failure is known)."""
import re
import sys

log, failed = sys.argv[1], sys.argv[2]
names = [line.split(':', 1)[1].strip() for line in open(failed) if ':' in line]
outputs = {}
name = None
for line in open(log, errors='replace'):
    m = re.match(r'^\d+/\d+ Test: (.*)$', line)
    if m:
        name = m.group(1).strip()
        outputs[name] = ''
    elif name is not None:
        outputs[name] += line
signature = 'Tracer caught signal'
if not names or any(signature not in outputs.get(n, '') or '[  FAILED  ]' in outputs.get(n, '') for n in names):
    sys.exit(1)
print('|'.join(re.escape(n) for n in names))
