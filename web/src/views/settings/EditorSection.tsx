/// The Editor section: source size, spell check, word wrap and formatting on save.
import { SOURCE_SIZES } from '../../model/settings/fonts';
import { useSettings } from '../../model/settings/SettingsProvider';
import { Group } from '../kit/fields';
import { Segmented } from '../kit/fields';
import { ON_OFF } from '../kit/fields';
import { ResetButton } from './ResetButton';

export function EditorSection() {
  const { settings, update } = useSettings();
  return (
    <>
      <Group title="Source size">
        <Segmented
          label="Source size"
          options={SOURCE_SIZES.map((s) => ({ label: s.label, value: s.px as number }))}
          value={settings.sourceFontSizePx}
          onChange={(px) => update({ sourceFontSizePx: px })}
        />
      </Group>
      <Group title="Spell check">
        <Segmented label="Spell check" options={ON_OFF} value={settings.spellcheck} onChange={(v) => update({ spellcheck: v })} />
      </Group>
      <Group title="Word wrap">
        <Segmented label="Word wrap" options={ON_OFF} value={settings.wordWrap} onChange={(v) => update({ wordWrap: v })} />
      </Group>
      <Group title="Format on save" note="Reindent Markdown & HTML source when you save.">
        <Segmented label="Format on save" options={ON_OFF} value={settings.formatOnSave} onChange={(v) => update({ formatOnSave: v })} />
      </Group>
      <ResetButton />
    </>
  );
}
